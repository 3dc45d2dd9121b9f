#pragma once
// The hero growth modules on the hero fixture's templates (Hero_E 101 and 103 of rank 1,
// 102 of rank 2; levels up to 5 at rank 1): hero fragments 1101 (ten make hero 101), 1102
// (three make hero 102), 1103 and 1104 (rows of hero 101 asking for 0 and -2 fragments)
// and 1199 (of a template Hero_E lacks); universal fragments 901 and 905 of rank 1 and 903
// of rank 2; material 950, no fragment; experience items 3001 (100)
// and 3002 (350); the breakthrough stone 3101; the draw materials 9001 to 9004. Three
// breakthroughs: the first costs 2 stones, 1 spare hero and 100 silver, the second 1 spare
// hero only, the third 1 stone only. Player 42301 holds what each test gives it.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/hero_breach_e.h"
#include "game/config/hero_fragment_e.h"
#include "game/config/hero_upgrade_e.h"
#include "game/config/material_e.h"
#include "game/core/player/player.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "modules/hero/hero_fixture.h"
#include "support/player_log.h"

namespace korvath_test {

class HeroGrowthTest : public HeroTest {
  protected:
    void SetUp() override {
        HeroTest::SetUp();
        LoadExcel(Talvik::SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n901\tu1\t2\n903\tu2\t2\n905\tu3\t2\n950\tother\t1\n"
                  "1101\tf101\t2\n1102\tf102\t2\n1103\tf103\t2\n1104\tf104\t2\n"
                  "1199\tf199\t2\n3001\texp1\t3\n3002\texp2\t3\n"
                  "3101\tstone\t4\n9001\td1\t5\n9002\td2\t5\n9003\td3\t5\n9004\td4\t5\n");
        LoadExcel(Talvik::SSingleton<Hero_Fragment_E>::Instance(), "Hero_Fragment_E",
                  "tempid\thero_tempid\tnum\trank\n1101\t101\t10\t0\n1102\t102\t3\t0\n"
                  "1103\t101\t0\t0\n1104\t101\t-2\t0\n1199\t199\t1\t0\n901\t0\t0\t1\n"
                  "903\t0\t0\t2\n905\t0\t0\t1\n");
        LoadExcel(Talvik::SSingleton<Hero_Upgrade_E>::Instance(), "Hero_Upgrade_E",
                  "tempid\texp\n3001\t100\n3002\t350\n");
        LoadExcel(Talvik::SSingleton<Hero_Breach_E>::Instance(), "Hero_Breach_E",
                  "num\tbreachstone\theronum\tsilver\n1\t2\t1\t100\n2\t0\t1\t0\n3\t1\t0\t0\n");
    }

    // What player 42301 holds besides its heroes.
    struct Goods {
        const char* material = "";  // the stored text, e.g. "{[1101]=6}"
        int gold = 0;
        int silver = 0;
        const char* lineup = "";  // the stored line-up, e.g. "{[1]=3}"
    };
    static void LoadWith(Player& player, const std::vector<StoredHero>& heros, const Goods& goods) {
        Talvik::Data others;
        others["player"]["material"] = goods.material;
        others["player"]["gold"] = goods.gold;
        others["player"]["silver"] = goods.silver;
        others["player"]["hero"] = goods.lineup;
        Load(player, heros, others);
    }

    // A request of these int keys.
    static Talvik::Data Request(std::initializer_list<std::pair<const char*, int>> keys) {
        Talvik::Data d;
        d.SetType(Talvik::DATA_TABLE);
        for (const auto& [key, value] : keys)
            d[key] = value;
        return d;
    }

    // The player's materials as stored text.
    static std::string Materials(Player& player) {
        Talvik::Data map;
        map.SetType(Talvik::DATA_TABLE);
        for (const auto& [tempid, count] : player.GetLogic<Material>()->GetMaterials())
            map[tempid] = count;
        return Talvik::SSerialize::ToString(map);
    }
    // The keyed save of the materials with this text.
    static std::string MaterialSaved(const std::string& text) {
        return PlayerLog::Key("10_42301_0",
                              "update Player set material='" + text + "' where playerid=42301");
    }
    // The points of a player loaded with none: their clock runs from the load, and a day
    // later they are back at the cap (kFullPoints) and it has stopped.
    static std::string PointsSinceLoad() { return "at=0,attime=" + std::to_string(kNow); }
    static constexpr const char* kFullPoints = "at=33,attime=0";
    // The common save of the shared Player values with this money and these points, at
    // level 1.
    static std::string MoneySaved(int gold, int silver,
                                  const std::string& points = PointsSinceLoad()) {
        return PlayerLog::Key("4_42301_0",
                              "update Player set level=1,exp=0,gold=" + std::to_string(gold) +
                                  ",silver=" + std::to_string(silver) + ",bindgold=0," + points +
                                  ",power=0,dex=0 where playerid=42301");
    }
    // The hero ids the player holds, ascending.
    static std::vector<int> HeroIds(Player& player) {
        std::vector<int> ids;
        for (const auto& [id, hero] : Of(player)->GetHeros())
            ids.push_back(id);
        return ids;
    }
};

}  // namespace korvath_test
