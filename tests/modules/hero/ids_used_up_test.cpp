// A player whose heroes and items already stand at the last int id can get no new one:
// every handler that pays for a hero or an item with fragments, gold or materials refuses
// before it takes anything, sends nothing and says why on the console.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/equipment_fragment_e.h"
#include "game/config/get_hero_xml.h"
#include "game/config/material_e.h"
#include "game/core/logic/em_logic.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_fragment.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/hero/get_hero.h"
#include "game/modules/hero/hero_fragment.h"
#include "modules/hero/hero_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;

// A draw pool whose only entry, with ratio 1, is hero 101, so any draw from it would create hero
// 101.
constexpr const char* kPool101 =
    R"(<GetHeroList><GetHero ratio="1"><Hero tempid="101"/></GetHero></GetHeroList>)";

// The hero growth tables, every draw pool giving hero 101, and fragment 4101 (three make
// weapon 101).
class IdsUsedUpTest : public korvath_test::HeroGrowthTest {
  protected:
    // Adds to the fixture's tables the three materials the cases spend and the recipe turning
    // three of fragment 4101 into weapon 101. It also loads the same one-hero pool for each of the
    // three draw kinds.
    void SetUp() override {
        HeroGrowthTest::SetUp();
        LoadExcel(Talvik::SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n1101\tf101\t2\n4101\tf1\t4\n9001\td1\t5\n");
        LoadExcel(Talvik::SSingleton<Equipment_Fragment_E>::Instance(), "Equipment_Fragment_E",
                  "tempid\tequipment_type\tequipment_tempid\tnum\n4101\t1\t101\t3\n");
        LoadXml<GetHero1_xml>("GetHero1.xml", kPool101);
        LoadXml<GetHero2_xml>("GetHero2.xml", kPool101);
        LoadXml<GetHero3_xml>("GetHero3.xml", kPool101);
    }

    // A stored weapon 101 of the id.
    static Data Weapon(int id) {
        // Row columns as the equipment table's load reads them; playerid matches the player each
        // case builds.
        Data row;
        row["playerid"] = 42301;
        row["id"] = id;
        row["type"] = 1;
        row["tempid"] = 101;
        row["level"] = 1;
        row["rank"] = 2;
        row["attribute"] = "attack=10";
        row["attributeup"] = "attack=2";
        return row;
    }

    // Everything a refusal must leave as it was.
    static std::string Goods(Player& player) {
        // Joins materials, gold, the four draw counters, every hero id and every item id into one
        // text, so a single comparison catches any change a refusal might make.
        const GetHero* draws = player.GetLogic<GetHero>();
        std::string out = Materials(player) + " gold " +
                          std::to_string(player.GetLogic<Gold>()->GetGold()) + " draws " +
                          std::to_string(draws->GetGethero1Num()) + "," +
                          std::to_string(draws->GetGethero1Lastfree()) + "," +
                          std::to_string(draws->GetGethero2Time()) + "," +
                          std::to_string(draws->GetGethero3Time()) + " heroes";
        for (int id : HeroIds(player))
            out += " " + std::to_string(id);
        out += " items";
        for (const auto& [id, item] : player.GetLogic<EquipmentTable>()->GetEquipments())
            out += " " + std::to_string(id);
        return out;
    }
};

// Each case loads hero INT_MAX and weapon INT_MAX, so the next hero or item id has no room left in
// an int. Each also gives the player exactly what its handler needs: ten hero fragments, nothing
// for the free draws, 100 gold for the paid one, one draw material, or exactly three equipment
// fragments.
TEST_F(IdsUsedUpTest, NothingIsTakenForAHeroOrAnItemThatCannotBeNumbered) {
    struct Case {
        const char* name;
        const char* material;
        int gold;
        int fid;
        int kind;
        Data request;
        const char* printed;
    };
    const Case cases[] = {
        {"hero fragments", "{[1101]=10}", 0, emLogic_Hero_Fragment, Hero_Fragment::kUseFragment,
         Request({{"tempid", 1101}}), "Hero_Fragment::C_QZ_USE_HF 错误4"},
        {"a free draw of kind 1", "", 0, emLogic_GetHero, GetHero::kGetHero123,
         Request({{"n", 1}, {"isfree", 1}}), "GetHero::C_QZ_GET_HERO123 错误3"},
        {"a free draw of kind 3", "", 0, emLogic_GetHero, GetHero::kGetHero123,
         Request({{"n", 3}, {"isfree", 1}}), "GetHero::C_QZ_GET_HERO123 错误3"},
        {"a paid draw", "", 100, emLogic_GetHero, GetHero::kGetHero123,
         Request({{"n", 2}, {"isfree", 0}}), "GetHero::C_QZ_GET_HERO123 错误3"},
        {"a material draw", "{[9001]=1}", 0, emLogic_GetHero, GetHero::kGetHero123Material,
         Request({{"materialid", 9001}}), "GetHero::C_QZ_GET_HERO123_MATERIAL 错误3"},
        {"equipment fragments", "{[4101]=3}", 0, emLogic_Equipment_Fragment,
         Equipment_Fragment::kUse, Request({{"tempid", 4101}}),
         "Equipment_Fragment::C_QZ_EF_USE 错误3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data others;
        // Equipment rows sit under the equipment table's logic id, while the player row's columns
        // sit under "player".
        others[static_cast<int>(emLogic_EquipmentTable)].Push(Weapon(INT_MAX));
        others["player"]["material"] = c.material;
        others["player"]["gold"] = c.gold;
        Load(player, {{.id = INT_MAX}}, others);
        // An id of INT_MAX is accepted at load; only creating the next one must fail.
        ASSERT_FALSE(player.LoadFailed());
        const std::string before = Goods(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        // Copied because the cases are const while the handler is given a request it can modify.
        Data request = c.request;
        player.OnMessage(c.fid, c.kind, request);
        // Exactly one console line, the handler's own, and no log entries, so nothing was saved,
        // pushed or answered.
        EXPECT_EQ(capture.ConsoleLines(), Strings{c.printed});
        EXPECT_EQ(log.Take(), Strings{});
        // The snapshot taken before the request must match after it: no material, gold, draw
        // counter, hero or item changed.
        EXPECT_EQ(Goods(player), before);
    }
}

}  // namespace
