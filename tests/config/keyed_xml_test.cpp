/*
 * Checks the nine XML tables that index the root's child elements by one integer attribute, with
 * one typed suite run over all of them. Table<T> pairs each table type with its file name and key
 * attribute. KeyedXmlTest builds entries from that pair and reads back each entry's "v" marker.
 * Each typed test writes the file into the fixture's folder, constructs the table, calls Load on
 * the document's root and then looks entries up. Two fixed-type tests then cover the 64-bit player
 * ids and the Battle table's scene lookup.
 */
#include "game/config/keyed_xml.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "framework/runtime/loaders/xml.h"
#include "game/config/battle_xml.h"
#include "game/config/checkin_xml.h"
#include "game/config/effect_xml.h"
#include "game/config/level_xml.h"
#include "game/config/link_xml.h"
#include "game/config/skill_xml.h"
#include "game/config/virtual_player_xml.h"
#include "support/expect_assertion.h"
#include "support/xml_folder.h"

namespace {

using korvath_test::ExpectAssertion;
using korvath_test::XmlFolderTest;
using Talvik::Xml;
using tinyxml2::XMLElement;

// Only the primary template is declared, so any table type in Tables without a specialization
// below fails to compile at Table<T>::kFile.
template <class T>
struct Table;
// Expands to a full specialization of Table for T, holding its file name and the attribute that
// serves as its key.
#define KORVATH_TABLE(T, file, key)                \
    template <>                                    \
    struct Table<T> {                              \
        static constexpr const char* kFile = file; \
        static constexpr const char* kKey = key;   \
    }
KORVATH_TABLE(Skill_xml, "Skill.xml", "tempid");
KORVATH_TABLE(Battle_xml, "Battle.xml", "tempid");
KORVATH_TABLE(Effect_xml, "Effect.xml", "tempid");
KORVATH_TABLE(Level_xml, "Level.xml", "level");
KORVATH_TABLE(LevelVip_xml, "LevelVip.xml", "level");
KORVATH_TABLE(Checkin_xml, "Checkin.xml", "day");
KORVATH_TABLE(CheckinVip_xml, "CheckinVip.xml", "viplevel");
KORVATH_TABLE(Link_xml, "Link.xml", "tempid");
KORVATH_TABLE(VirtualPlayer_xml, "VirtualPlayer.xml", "playerid");
#undef KORVATH_TABLE

// Inside TYPED_TEST this fixture is a dependent base, so the tests reach WriteXml, Entry and V
// through this->.
template <class T>
class KeyedXmlTest : public XmlFolderTest {
  protected:
    // An entry of the table's kind: its key attribute (left out when key is null) and a
    // marker "v" to tell entries apart.
    static std::string Entry(const char* name, const char* key, const char* v) {
        // For example, Entry("Row", "3", "a") on Skill_xml gives <Row tempid='3' v='a'/>, and a
        // null key gives <Row v='a'/>.
        std::string entry = std::string("<") + name;
        if (key != nullptr)
            entry += std::string(" ") + Table<T>::kKey + "='" + key + "'";
        return entry + " v='" + v + "'/>";
    }
    // Turning a missing entry into the text "null" makes a failed lookup a readable mismatch in
    // EXPECT_EQ instead of a null dereference.
    static std::string V(XMLElement* entry) {
        return entry != nullptr ? Xml::GetAttribString(entry, "v") : "null";
    }
};

using Tables = ::testing::Types<Skill_xml, Battle_xml, Effect_xml, Level_xml, LevelVip_xml,
                                Checkin_xml, CheckinVip_xml, Link_xml, VirtualPlayer_xml>;
TYPED_TEST_SUITE(KeyedXmlTest, Tables);

TYPED_TEST(KeyedXmlTest, IndexesEveryRootChildByItsKeyTheLaterDuplicateWinning) {
    using T = TypeParam;
    // Five root children: two Row entries with key 3, an Other with key 7, a Row without a key
    // that wraps a keyed Inner element, and a Row whose key is not a number.
    this->WriteXml(Table<T>::kFile,
                   "<Anything>" + this->Entry("Row", "3", "a") + this->Entry("Other", "7", "b") +
                       this->Entry("Row", "3", "c") + "<Row v='d'><Inner " + Table<T>::kKey +
                       "='9' v='deep'/></Row>" + this->Entry("Row", "x1", "e") + "</Anything>");
    T table;
    // The table's path is the XML/ prefix joined to its file name, the same place WriteXml put the
    // file.
    EXPECT_EQ(table.GetXml()->GetPath(), std::string("XML/") + Table<T>::kFile);
    EXPECT_TRUE(table.GetMap().empty());  // the constructor reads, registration loads

    table.Load(table.GetXml()->GetRoot());
    // Keys 0 (missing and non-numeric: the last such entry), 3 (the later entry), 7.
    EXPECT_EQ(table.GetMap().size(), 3u);
    EXPECT_EQ(this->V(table.Get(3)), "c");
    EXPECT_EQ(this->V(table.Get(7)), "b");  // any element name is an entry
    EXPECT_EQ(this->V(table.Get(0)), "e");
    EXPECT_EQ(this->V(table.Get(9)), "null");  // only the root's own children are entries

    EXPECT_EQ(table.Get(5), nullptr);
    EXPECT_EQ(table.GetMap().size(), 3u);  // a lookup adds no key

    // Clear empties only the key index; the loaded document keeps its five root children, as the
    // last check shows.
    table.Clear();
    EXPECT_EQ(table.Get(3), nullptr);
    EXPECT_TRUE(table.GetMap().empty());
    EXPECT_EQ(Xml::GetChildren(table.GetXml()->GetRoot()).size(), 5u);  // document untouched
}

TYPED_TEST(KeyedXmlTest, MissingFileIsAnAssertionNamingThePath) {
    using T = TypeParam;
    // With no file written, constructing the table must raise an assertion whose text carries the
    // relative path, once for each of the nine types.
    ExpectAssertion([] { T table; }, std::string("xml=XML/") + Table<T>::kFile + "读取失败");
}

using VirtualPlayerXmlTest = KeyedXmlTest<VirtualPlayer_xml>;

// Player ids become 64-bit keys by way of a double: 4294967297 keeps its high bit instead of
// wrapping to 1, 12.9 truncates to 12, and -3 stays negative.
TEST_F(VirtualPlayerXmlTest, PlayerIdsAreSixtyFourBitReadThroughADouble) {
    WriteXml("VirtualPlayer.xml",
             "<Root><P playerid='9007199254740993' v='big'/><P playerid='4294967297' v='wide'/>"
             "<P playerid='12.9' v='fraction'/><P playerid='-3' v='negative'/></Root>");
    VirtualPlayer_xml table;
    table.Load(table.GetXml()->GetRoot());
    EXPECT_EQ(V(table.Get(int64_t{4294967297})), "wide");
    EXPECT_EQ(V(table.Get(1)), "null");  // not wrapped to 32 bits
    EXPECT_EQ(V(table.Get(12)), "fraction");
    EXPECT_EQ(V(table.Get(-3)), "negative");
    // Past 2^53 a double holds only even numbers: 2^53 + 1 is stored as 2^53.
    EXPECT_EQ(V(table.Get(int64_t{9007199254740992})), "big");
}

using BattleXmlTest = KeyedXmlTest<Battle_xml>;

// GetBattleScene takes the BattleScene nearest below the entry. For tempid 2, a direct child wins
// over one nested in Wave. For tempid 1, the nested one is used because no direct one exists. An
// entry without any scene (3) and an unknown tempid (4) both give null.
TEST_F(BattleXmlTest, BattleSceneIsTheShallowestBelowTheEntry) {
    WriteXml("Battle.xml",
             "<Root>"
             "<Battle tempid='1'><Player/><Wave><BattleScene sceneid='11'/></Wave></Battle>"
             "<Battle tempid='2'><Wave><BattleScene sceneid='deep'/></Wave>"
             "<BattleScene sceneid='22' maxheronum='5' rule='1'/></Battle>"
             "<Battle tempid='3'><Player/></Battle>"
             "</Root>");
    Battle_xml table;
    table.Load(table.GetXml()->GetRoot());
    struct Case {
        int tempid;
        const char* scene;
    } cases[] = {{1, "11"}, {2, "22"}, {3, nullptr}, {4, nullptr}};
    for (const Case& c : cases) {
        XMLElement* scene = table.GetBattleScene(c.tempid);
        if (c.scene == nullptr) {
            EXPECT_EQ(scene, nullptr) << c.tempid;
        } else {
            ASSERT_NE(scene, nullptr) << c.tempid;
            EXPECT_EQ(Xml::GetAttribString(scene, "sceneid"), c.scene) << c.tempid;
        }
    }
    // Scene lookups, including the one for the unknown tempid 4, leave the index at the three
    // entries loaded.
    EXPECT_EQ(table.GetMap().size(), 3u);
}

}  // namespace
