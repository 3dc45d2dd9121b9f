/*
 * Checks the Reward kinds: creating them by name, parsing lists from an XML element or from Data,
 * showing them as the client sees them, and giving them to a player. Chances are drawn while
 * parsing, so tests seed Talvik's generator with a seed from SeedFor to get a chosen roll, then
 * parse through Parsed, which also frees the list. The fixture's player is built after Material_E
 * is loaded and has a socket, so a PlayerLog catches its saves and pushes while OutputCapture
 * holds the console text.
 */
#include "game/modules/reward/reward.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/random.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/foundation/tools.h"
#include "game/config/material_e.h"
#include "game/core/player/player.h"
#include "game/modules/player/base_info.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;
using Talvik::Data;

// A seed whose first draw of RandomInt (a, b) is roll, so a test names the roll it means
// instead of a magic seed.
unsigned SeedFor(int a, int b, int roll) {
    // Tries seeds in turn, reseeding each time, and returns the first whose first draw is roll.
    // The generator is then left one draw past that seed, so the caller must reseed with the
    // result.
    for (unsigned seed = 1; seed < 50000000u; ++seed) {
        Talvik::srand(seed);
        if (Talvik::Tools::RandomInt(a, b) == roll)
            return seed;
    }
    // No seed below 50000000 draws the roll, so the test fails and gets seed 0.
    ADD_FAILURE() << "no seed draws " << roll;
    return 0;
}

// The element's rewards, as the client is shown them.
std::string Parsed(tinyxml2::XMLElement* parent) {
    // ParseXml draws the chances, so the result depends on the seed set before this call.
    RewardList list = Reward::ParseXml(parent);
    const std::string shown = Talvik::SSerialize::ToString(Reward::ToDataList(list));
    // The list owns its rewards, and FreeAll releases them once they are shown.
    Reward::FreeAll(list);
    return shown;
}

class RewardTest : public korvath_test::ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        LoadExcel(Talvik::SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n3001\ta\t3\n");
        player_ = std::make_unique<Player>(42301);
        player_->SetSocketID(kKey);
    }

    tinyxml2::XMLElement* Xml(const char* text) {
        // Parse clears doc_ first, so an element returned by an earlier Xml call is gone after the
        // next call.
        EXPECT_EQ(doc_.Parse(text), tinyxml2::XML_SUCCESS) << text;
        return doc_.RootElement();
    }

    static constexpr unsigned kKey = 0x01000001u;
    // Made once the settings are in place: the modules read them as they are built.
    std::unique_ptr<Player> player_;
    tinyxml2::XMLDocument doc_;
};

// Names must match exactly: lower case, a trailing space, an empty name and an unknown name all
// give null. A created reward belongs to the caller and is deleted here.
TEST_F(RewardTest, CreateKnowsTheElevenKindsByExactName) {
    for (const char* name : {"Power", "Dex", "Exp", "Hero", "Equipment", "Skill", "Gold", "Silver",
                             "Bindgold", "Material", "Hero_Exp"}) {
        SCOPED_TRACE(name);
        Reward* reward = Reward::Create(name);
        ASSERT_NE(reward, nullptr);
        EXPECT_EQ(reward->name, name);
        delete reward;
    }
    for (const char* name : {"gold", "Random", "", "Gold "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Reward::Create(name), nullptr);
    }
}

// Nothing is not a kind and is skipped. Each record lists its fields in its kind's own order, so
// Material shows tempid before num and Equipment shows type before tempid, whatever order the
// attributes come in.
TEST_F(RewardTest, ListsAreGivenAndShownInDocumentOrderWithTheFieldsInTheirOrder) {
    PlayerLog log;
    korvath_test::OutputCapture output;
    tinyxml2::XMLElement* parent = Xml(R"(<Level level="2">
        <Gold value="100"/><Hero tempid="12"/><Nothing value="5"/>
        <Material num="5" tempid="3001"/><Equipment tempid="202" type="2"/>
        <Silver value="-30"/><Power value="4"/><Skill tempid="7"/>
    </Level>)");
    RewardList list = Reward::ParseXml(parent);
    EXPECT_EQ(Talvik::SSerialize::ToString(Reward::ToDataList(list)),
              R"({[1]={["name"]="Gold",["value"]=100},[2]={["name"]="Hero",["tempid"]=12},)"
              R"([3]={["name"]="Material",["tempid"]=3001,["num"]=5},)"
              R"([4]={["name"]="Equipment",["type"]=2,["tempid"]=202},)"
              R"([5]={["name"]="Silver",["value"]=-30},[6]={["name"]="Power",["value"]=4},)"
              R"([7]={["name"]="Skill",["tempid"]=7}})");
    // Rewards are given in list order. Gold 7 + 100 = 107 saves the Player row and is pushed. The
    // material saves its own column. Hero and Equipment are refused. Silver 8000 - 30 = 7970 is
    // saved and pushed. Power 4 is saved with no push. Skill is refused.
    Reward::GiveAll(player_.get(), list);
    Reward::FreeAll(list);
    // FreeAll also empties the list it freed.
    EXPECT_TRUE(list.empty());

    const std::string row = "level=1,exp=0,gold=107,silver=8000,bindgold=9,at=33,attime=0,";
    EXPECT_EQ(
        log.Take(),
        (Lines{"key 4_42301_0 update Player set " + row + "power=0,dex=0 where playerid=42301",
               PlayerLog::Client(12, 0, R"({["gold"]=107})"),
               "key 10_42301_0 update Player set material='{[3001]=5}' where playerid=42301",
               "key 4_42301_0 update Player set level=1,exp=0,gold=107,silver=7970,"
               "bindgold=9,at=33,attime=0,power=0,dex=0 where playerid=42301",
               PlayerLog::Client(12, 1, R"({["silver"]=7970})"),
               "key 4_42301_0 update Player set level=1,exp=0,gold=107,silver=7970,"
               "bindgold=9,at=33,attime=0,power=4,dex=0 where playerid=42301"}));
    // A hero of a template Hero_E lacks is refused aloud by the hero table.
    const std::string text = output.ConsoleText();
    EXPECT_NE(text.find("HeroTable::Add 未在英雄模板找到此英雄,12"), std::string::npos) << text;
    // The item's kind has no templates here: the equipment table refuses it aloud.
    EXPECT_NE(text.find("EquipmentTable::Add 未在装备模板找到此装备,2,202"), std::string::npos)
        << text;
    // A skill is added through the skill table, which says that template 7 makes none.
    EXPECT_NE(text.find("SkillTable::Add 未在技能模板找到此技能,7"), std::string::npos) << text;
}

// The ratio times 10000 is compared with a roll from 1 to 9999, and the child is given when the
// roll is below it. 0.5 gives 5000, so roll 4999 wins and 5000 loses. 0.0001 gives 1, which never
// beats roll 1. A negative ratio, nan or text never gives the child, while 1e300 always does.
TEST_F(RewardTest, ARatioIsTheChanceOutOfTenThousandThatTheChildIsGiven) {
    struct Case {
        const char* ratio;
        int roll;  // of 1 to 9999
        bool given;
    };
    const Case cases[] = {
        {"1", 9999, true},    {"2.5", 9999, true},   {"0", 1, false},  {"0.5", 4999, true},
        {"0.5", 5000, false}, {"0.0001", 1, false},  {"-1", 1, false}, {"nan", 1, false},
        {"abc", 1, false},    {"1e300", 9999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ratio) + " roll " + std::to_string(c.roll));
        const std::string text =
            std::string(R"(<L><Gold value="1" ratio=")") + c.ratio + R"("/></L>)";
        // SeedFor reseeds while it searches, so this srand makes the chosen roll the first draw
        // Parsed sees.
        Talvik::srand(SeedFor(1, 9999, c.roll));
        EXPECT_EQ(Parsed(Xml(text.c_str())),
                  c.given ? R"({[1]={["name"]="Gold",["value"]=1}})" : "{}");
    }
}

// Each child weighs its ratio times 10000. The weights are summed in order and compared with a
// roll from 0 to 10000, and the first child whose running sum reaches the roll is picked. With
// halves the first runs to 5000, so roll 5000 picks it and 5001 picks the second. A child with no
// ratio reaches even the top roll. With 0.2 and 0.3 the total is 5000, so roll 5001 picks nothing.
TEST_F(RewardTest, ARandomPicksTheFirstChildWhoseRunningWeightReachesTheRoll) {
    struct Case {
        const char* name;
        const char* children;
        int roll;            // of 0 to 10000
        const char* picked;  // the value of the Gold picked, or null
    };
    const Case cases[] = {
        {"halves, low end", R"(<Gold value="1" ratio="0.5"/><Gold value="2" ratio="0.5"/>)", 0,
         "1"},
        {"halves, first's end", R"(<Gold value="1" ratio="0.5"/><Gold value="2" ratio="0.5"/>)",
         5000, "1"},
        {"halves, second's start", R"(<Gold value="1" ratio="0.5"/><Gold value="2" ratio="0.5"/>)",
         5001, "2"},
        {"halves, top", R"(<Gold value="1" ratio="0.5"/><Gold value="2" ratio="0.5"/>)", 10000,
         "2"},
        {"no ratios", R"(<Gold value="1"/><Gold value="2"/>)", 10000, "1"},
        {"short of the roll", R"(<Gold value="1" ratio="0.2"/><Gold value="2" ratio="0.3"/>)", 5000,
         "2"},
        {"past the total", R"(<Gold value="1" ratio="0.2"/><Gold value="2" ratio="0.3"/>)", 5001,
         nullptr},
        // A weightless child has no chance and never takes the place of the one before it.
        {"weightless second", R"(<Gold value="1" ratio="0.5"/><Gold value="2" ratio="0"/>)", 5000,
         "1"},
        {"weightless second, above", R"(<Gold value="1" ratio="0.5"/><Gold value="2" ratio="0"/>)",
         5001, nullptr},
        {"negative first", R"(<Gold value="1" ratio="-0.5"/><Gold value="2" ratio="0.5"/>)", 4000,
         "2"},
        {"an unknown kind picked", R"(<Gems value="1" ratio="0.5"/><Gold value="2"/>)", 10,
         nullptr},
        {"empty", "", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string("<L><Random>") + c.children + "</Random></L>";
        // Reseeded for the same reason as in the ratio test.
        Talvik::srand(SeedFor(0, 10000, c.roll));
        const std::string expected =
            c.picked == nullptr
                ? "{}"
                : std::string(R"({[1]={["name"]="Gold",["value"]=)") + c.picked + "}}";
        EXPECT_EQ(Parsed(Xml(text.c_str())), expected);
    }
}

TEST_F(RewardTest, TheDrawsComeInDocumentOrderAndANestedRandomDrawsAgain) {
    tinyxml2::XMLElement* parent = Xml(R"(<L>
        <Gold value="1" ratio="0.5"/>
        <Random><Random><Silver value="2" ratio="0.5"/><Bindgold value="3"/></Random></Random>
        <Dex value="4"/>
    </L>)");
    for (unsigned seed : {1u, 2u, 3u, 77u, 1234u}) {
        SCOPED_TRACE(seed);
        // The same draws by hand: the ratio (1 to 9999), the outer Random, the inner one.
        Talvik::srand(seed);
        // The first draw is Gold's own chance, won below 5000 as in the ratio test.
        const bool gold = Talvik::Tools::RandomInt(1, 9999) < 5000;
        Talvik::Tools::RandomInt(0, 10000);  // the outer Random: its one child always
        const int inner = Talvik::Tools::RandomInt(0, 10000);
        std::string expected = "{";
        int n = 0;
        if (gold)
            expected += "[" + std::to_string(++n) + R"(]={["name"]="Gold",["value"]=1},)";
        expected += "[" + std::to_string(++n) + "]=" +
                    (inner <= 5000 ? R"({["name"]="Silver",["value"]=2})"
                                   : R"({["name"]="Bindgold",["value"]=3})") +
                    ",";
        expected += "[" + std::to_string(++n) + R"(]={["name"]="Dex",["value"]=4}})";
        // Reseeded so Parsed sees the very draws made by hand above.
        Talvik::srand(seed);
        EXPECT_EQ(Parsed(parent), expected);
    }
}

// A record is kept only when it is a table whose name is a string naming a known kind. Gems, the
// record with no name, the bare 12 and the numeric name are all dropped, and the records kept are
// numbered again from 1.
TEST_F(RewardTest, ParseDataTakesTheRecordsWithAKindsName) {
    Data list;
    ASSERT_TRUE(Talvik::SSerialize::FromString(
        list, R"({[1]={["name"]="Gold",["value"]=5},[2]={["name"]="Gems",["value"]=1},)"
              R"([3]={["value"]=7},[4]=12,[5]={["name"]=3},)"
              R"([6]={["num"]=4294967301,["name"]="Material",["tempid"]=3001},)"
              R"([7]={["name"]="Power",["value"]="9"}})"));
    RewardList rewards = Reward::ParseData(list);
    // Int fields out of range take the nearest int, never their low 32 bits; a field of
    // another kind reads 0.
    EXPECT_EQ(Talvik::SSerialize::ToString(Reward::ToDataList(rewards)),
              R"({[1]={["name"]="Gold",["value"]=5},)"
              R"([2]={["name"]="Material",["tempid"]=3001,["num"]=2147483647},)"
              R"([3]={["name"]="Power",["value"]=0}})");
    Reward::FreeAll(rewards);
    // Empty Data parses to an empty list.
    EXPECT_EQ(Talvik::SSerialize::ToString(Reward::ToDataList(Reward::ParseData(Data()))), "{}");
}

TEST_F(RewardTest, AValueOutsideTheIntRangeIsGivenAsTheNearestInt) {
    struct Case {
        const char* value;
        int gold;
    };
    // The player starts with 7 gold; the low 32 bits of these would give -1294967289,
    // 1294967303 and 107.
    const Case cases[] = {
        {"3000000000", INT_MAX},
        {"-3000000000", INT_MIN + 7},
        {"4294967396", INT_MAX},
    };
    // Each case gets a fresh player starting with 7 gold. 7 plus 3000000000 is clamped to INT_MAX.
    // -3000000000 is first read as INT_MIN, and adding the 7 gives INT_MIN + 7.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Player player(42301);
        const std::string text = std::string(R"(<L><Gold value=")") + c.value + R"("/></L>)";
        Reward::GiveXml(&player, Xml(text.c_str()));
        EXPECT_EQ(player.GetLogic<Gold>()->GetGold(), c.gold);
    }
}

// A null element gives and parses nothing. Hero_Exp finds no hero in the empty line-up. Unknown
// material 9 is refused by the Material module without any statement, push or console text, as the
// checks below require.
TEST_F(RewardTest, NothingToGiveChangesNothing) {
    PlayerLog log;
    korvath_test::OutputCapture output;
    Reward::GiveXml(player_.get(), nullptr);
    EXPECT_TRUE(Reward::ParseXml(nullptr).empty());
    // An empty line-up takes no hero exp.
    Reward::GiveXml(player_.get(), Xml(R"(<L><Hero_Exp value="50"/></L>)"));
    // An unknown material is refused by its module.
    Reward::GiveXml(player_.get(), Xml(R"(<L><Material tempid="9" num="1"/></L>)"));
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(output.ConsoleText(), "");
    EXPECT_EQ(player_->GetLogic<Material>()->GetMaterial(9), 0);
}

}  // namespace
