/*
 * Checks what RegisterXmlTables gives a manager: the order of the thirteen table singletons it
 * registers, and a reload that fills them from this fixture's files. It also checks that a reload
 * refused by one table leaves every table unchanged until a later reload succeeds. Each of the
 * nine keyed tables gets one entry with key 1, the adventure file one chapter with one stage, and
 * each of the three draw pools one hero.
 */
#include "game/config/xml_tables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/singleton.h"
#include "framework/runtime/loaders/xml.h"
#include "framework/runtime/loaders/xml_manager.h"
#include "game/config/adventure_xml.h"
#include "game/config/battle_xml.h"
#include "game/config/checkin_xml.h"
#include "game/config/effect_xml.h"
#include "game/config/get_hero_xml.h"
#include "game/config/level_xml.h"
#include "game/config/link_xml.h"
#include "game/config/skill_xml.h"
#include "game/config/virtual_player_xml.h"
#include "support/output_capture.h"
#include "support/xml_folder.h"

namespace {

using Talvik::SSingleton;
using Talvik::XML;
using Talvik::XMLManager;

using XmlTablesTest = korvath_test::XmlFolderTest;

TEST_F(XmlTablesTest, RegistersTheThirteenTablesInOrderAndReloadsThemTogether) {
    // Each keyed table's file and key attribute, so that an entry with key 1 fits every one of
    // them.
    const char* keyed[][2] = {{"Skill.xml", "tempid"},          {"Battle.xml", "tempid"},
                              {"Effect.xml", "tempid"},         {"Level.xml", "level"},
                              {"LevelVip.xml", "level"},        {"Checkin.xml", "day"},
                              {"CheckinVip.xml", "viplevel"},   {"Link.xml", "tempid"},
                              {"VirtualPlayer.xml", "playerid"}};
    for (const auto& [file, key] : keyed)
        WriteXml(file, std::string("<Root><E ") + key + "='1'/></Root>");
    WriteXml("Adventure.xml", "<Root><Chapter n='1'><Stage n='1'/></Chapter></Root>");
    // Each pool's single GetHero group holds one hero, so GetRandom has only tempid 11 to return.
    for (const char* file : {"GetHero1.xml", "GetHero2.xml", "GetHero3.xml"})
        WriteXml(file, "<Root><GetHero ratio='1'><Hero tempid='11'/></GetHero></Root>");

    XMLManager manager;
    RegisterXmlTables(&manager);
    // The bundled-data test of this program may have made the tables first, from its own
    // folder: reading every file again leaves exactly this folder's rows.
    ASSERT_TRUE(manager.ReLoad());
    // VirtualPlayer_xml is registered last, after the draw pools, even though its file is written
    // with the keyed ones.
    const std::vector<XML*> order = {
        SSingleton<Skill_xml>::Instance(),        SSingleton<Battle_xml>::Instance(),
        SSingleton<Effect_xml>::Instance(),       SSingleton<Level_xml>::Instance(),
        SSingleton<LevelVip_xml>::Instance(),     SSingleton<Checkin_xml>::Instance(),
        SSingleton<CheckinVip_xml>::Instance(),   SSingleton<Link_xml>::Instance(),
        SSingleton<Adventure_xml>::Instance(),    SSingleton<GetHero1_xml>::Instance(),
        SSingleton<GetHero2_xml>::Instance(),     SSingleton<GetHero3_xml>::Instance(),
        SSingleton<VirtualPlayer_xml>::Instance()};
    EXPECT_EQ(manager.GetTables(), order);
    EXPECT_NE(SSingleton<Skill_xml>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<VirtualPlayer_xml>::Instance()->Get(1), nullptr);
    EXPECT_EQ(SSingleton<Adventure_xml>::Instance()->GetMaxChapter(), 1);
    EXPECT_EQ(SSingleton<GetHero3_xml>::Instance()->GetRandom(), 11);

    // A refused draw pool keeps every table as it was, the keyed ones before it included.
    WriteXml("Skill.xml", "<Root><E tempid='2'/></Root>");
    // A group without heroes is refused, which fails the whole reload even though the change to
    // Skill.xml comes earlier in the order.
    WriteXml("GetHero3.xml", "<Root><GetHero ratio='1'/></Root>");
    {
        korvath_test::OutputCapture capture;
        EXPECT_FALSE(manager.ReLoad());
    }
    EXPECT_NE(SSingleton<Skill_xml>::Instance()->Get(1), nullptr);
    EXPECT_EQ(SSingleton<Skill_xml>::Instance()->Get(2), nullptr);
    EXPECT_EQ(SSingleton<GetHero3_xml>::Instance()->GetRandom(), 11);

    // With a valid pool again, the next reload applies both pending edits together: Skill moves
    // from key 1 to key 2 and the pool to tempid 12.
    WriteXml("GetHero3.xml", "<Root><GetHero ratio='1'><Hero tempid='12'/></GetHero></Root>");
    EXPECT_TRUE(manager.ReLoad());
    EXPECT_EQ(SSingleton<Skill_xml>::Instance()->Get(1), nullptr);
    EXPECT_NE(SSingleton<Skill_xml>::Instance()->Get(2), nullptr);
    EXPECT_EQ(SSingleton<GetHero3_xml>::Instance()->GetRandom(), 12);
}

}  // namespace
