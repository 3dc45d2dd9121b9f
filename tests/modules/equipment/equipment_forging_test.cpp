/*
 * Tests equipment forging. A Forge request names an item id and a material id; the material is
 * used up, its experience raises the item's forginglevel and forgingexp, and the forging bonus
 * grows in the attribute that the item's kind uses. Each case loads a new player through the
 * EquipmentGrowthTest fixture, sends the request through OnMessage, and then checks the PlayerLog
 * (material save, item save, client line), the console and the item itself. A refused request
 * prints a numbered error line and leaves the player's goods and statements exactly as they were.
 */
#include "game/modules/equipment/equipment_forging.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "game/config/level_equipment_forging_e.h"
#include "game/core/player/player.h"
#include "game/modules/attribute.h"
#include "game/modules/equipment/equipment_hero.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/material.h"
#include "modules/equipment/equipment_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;

class EquipmentForgingTest : public korvath_test::EquipmentGrowthTest {
  protected:
    // A nil id or materialid leaves that key out of the request entirely. This is how the "no id"
    // and "no material" cases build a request that lacks a field.
    static void Forge(Player& player, Data id, Data materialid) {
        Data request;
        if (!id.IsNil())
            request["id"] = id;
        if (!materialid.IsNil())
            request["materialid"] = materialid;
        player.OnMessage(emLogic_Equipment_Forging, Equipment_Forging::kForge, request);
    }
    static HeroEquipment* ItemOf(Player& player) {
        // Always looks up item id 1, the id that every item loaded in this file carries.
        return player.GetLogic<EquipmentTable>()->GetEquipment(1);
    }
};

TEST_F(EquipmentForgingTest, EnoughExperienceForTwoLevelsRaisesBoth) {
    Player player(42301);
    // The player holds two of material 5003 and a weapon with id 1 that has no forging yet.
    Load(player, 10, 0, "{[5003]=2}", {Weapon(1, 1)});
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Forge(player, Data(1), Data(5003));
    EXPECT_TRUE(capture.ConsoleLines().empty());
    // 250 exp: 50 for level 1, 100 for level 2, 100 left toward level 3.
    EXPECT_EQ(log.Take(),
              (Strings{MaterialSaved("{[5003]=1}"),
                       ItemSaved(1,
                                 "level=1,exp=0,rank=2,value=0,attribute='attack=10',"
                                 "attributeup='attack=2',forging='attack=40',forginglevel=2,"
                                 "forgingexp=100"),
                       PlayerLog::Client(24, 1,
                                         "{[\"id\"]=1,[\"forginglevel\"]=2,[\"forgingexp\"]=100,"
                                         "[\"forging\"]={[3]=40}}")}));
    // The attack total is the item's own attack=10 plus the forging bonus of 40 that level 2
    // brings.
    EXPECT_EQ(ItemOf(player)->GetAttribute(emAttribute_attack), 50);
}

// Material 5002 gives 40 exp, which is short of the 50 that level 1 needs. Material 5003 on an
// item at level 2 with 100 exp reaches level 3, the top, and the surplus is dropped to 0. Armour
// grows defend, ornaments grow magic, and helms grow hp, with the helm keeping its own attack 5
// beside the new bonus.
TEST_F(EquipmentForgingTest, EachKindGrowsItsOwnBonusAndTheTopDropsTheSurplus) {
    struct Case {
        const char* name;
        Data item;
        const char* material;
        int forginglevel;
        int forgingexp;
        AttributeMap forging;
    };
    const Case cases[] = {
        {"short of the next level", Weapon(1, 1), "5002", 0, 40, {}},
        {"reaching the top drops the surplus",
         Weapon(1, 1, "attack=40", 2, 100),
         "5003",
         3,
         0,
         {{emAttribute_attack, 60}}},
        {"armour: defend",
         Item(1, 2, 201, 1, 1, "defend=8", "defend=1"),
         "5003",
         2,
         100,
         {{emAttribute_defend, 30}}},
        {"helm: hp, beside a bonus of its own",
         Item(1, 4, 401, 1, 1, "hp=30", "hp=3", "attack=5", 1, 60),
         "5002",
         2,
         0,
         {{emAttribute_attack, 5}, {emAttribute_hp, 30}}},
        {"ornament: magic",
         Item(1, 3, 301, 1, 1, "magic=8", "magic=1", "", 1, 90),
         "5002",
         2,
         30,
         {{emAttribute_magic, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Load(player, 10, 0, "{[5002]=1,[5003]=1}", {c.item});
        PlayerLog log;
        Forge(player, Data(1), Data(std::stoi(c.material)));
        EXPECT_EQ(ItemOf(player)->forginglevel, c.forginglevel);
        EXPECT_EQ(ItemOf(player)->forgingexp, c.forgingexp);
        EXPECT_EQ(ItemOf(player)->forging, c.forging);
        // Each case holds one of each material, so 0 left shows that exactly one unit was
        // consumed.
        EXPECT_EQ(player.GetLogic<Material>()->GetMaterial(std::stoi(c.material)), 0);
        // Three lines are expected: the material save, the item save and the client reply.
        EXPECT_EQ(log.Take().size(), 3u);
    }
}

// Read without a check before: a table that skips level 2.
TEST_F(EquipmentForgingTest, ALevelTheTableLacksStopsTheRise) {
    // The forging level table is replaced by one that has no row for level 2. From level 0, the
    // 250 exp of 5003 pays 50 for level 1, finds no level 2 and stops there with 200 exp left and
    // the level-1 bonus of attack 20.
    LoadExcel(Talvik::SSingleton<Level_Equipment_Forging_E>::Instance(),
              "Level_Equipment_Forging_E", "level\texp\n1\t50\n3\t150\n");
    Player player(42301);
    Load(player, 10, 0, "{[5003]=2}", {Weapon(1, 1)});
    PlayerLog log;
    Forge(player, Data(1), Data(5003));
    EXPECT_EQ(log.Take().back(),
              PlayerLog::Client(24, 1,
                                "{[\"id\"]=1,[\"forginglevel\"]=1,[\"forgingexp\"]=200,"
                                "[\"forging\"]={[3]=20}}"));
    EXPECT_EQ(ItemOf(player)->forginglevel, 1);
    EXPECT_EQ(ItemOf(player)->forgingexp, 200);
    EXPECT_EQ(ItemOf(player)->forging, (AttributeMap{{emAttribute_attack, 20}}));
    // Stopped there, the item is at a top: nothing more is fed to it.
    korvath_test::OutputCapture capture;
    Forge(player, Data(1), Data(5003));
    // A level with no next row is refused with code 2, the same code as the real top, before any
    // material is taken.
    EXPECT_EQ(capture.ConsoleLines(), Strings{"Equipment_Forging::C_QZ_EF 错误2"});
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(player.GetLogic<Material>()->GetMaterial(5003), 1);
}

// Refusal codes by case: 1 for a missing item or id; 2 at or above the top (level 3); 3 for a
// material that has no forging row, is missing, or is given as a string; 4 for a forging material
// that is not held.
TEST_F(EquipmentForgingTest, EachRefusalLeavesGoodsAndStatementsUntouched) {
    const std::string refused = "Equipment_Forging::C_QZ_EF 错误";
    struct Case {
        const char* name;
        Data item;
        Data id;
        Data materialid;
        const char* printed;
    };
    const Case cases[] = {
        {"no such item", Weapon(1, 1), Data(2), Data(5002), "1"},
        {"no id", Weapon(1, 1), Data(), Data(5002), "1"},
        {"at the forging top", Weapon(1, 1, "attack=60", 3, 0), Data(1), Data(5002), "2"},
        {"above the forging top", Weapon(1, 1, "attack=100", 5, 0), Data(1), Data(5002), "2"},
        {"a material without a forging row", Weapon(1, 1), Data(1), Data(5009), "3"},
        {"no material", Weapon(1, 1), Data(1), Data(), "3"},
        {"a material that is no number", Weapon(1, 1), Data(1), Data("5002"), "3"},
        {"a forging material not held", Weapon(1, 1), Data(1), Data(5003), "4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        // Material 5009 is held, so its code 3 comes from lacking a forging row and not from
        // lacking the material. 5003 is not held, which gives code 4.
        Load(player, 10, 500, "{[5002]=1,[5009]=4}", {c.item});
        // The goods snapshot is taken before the request and compared afterward, so any partial
        // change made before a refusal would show.
        const std::string before = Goods(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Forge(player, c.id, c.materialid);
        EXPECT_EQ(capture.ConsoleLines(), Strings{refused + c.printed});
        EXPECT_TRUE(log.Take().empty());
        EXPECT_EQ(Goods(player), before);
    }
}

}  // namespace
