#pragma once
// Small tables for the equipment growth modules and a player loaded from given rows, on a
// connection so that replies and pushes are recorded. Main thread only.
//
// Materials: fragments 4101 (3 make weapon 101), 4102 (its row names weapon 199, which
// no table has), 4103 (no fragment row), 4104 (a row of kind 5), 4105 (1 makes helm 401);
// forging materials 5002 (40 exp), 5003 (250 exp) and 5009 (no forging row).
// Weapon 101 (rank 2, attack 10 growing 2) rises to level 5; weapon 102 (rank 3) has
// levels 1, 2 and 4 only. Armour 201 (rank 1) rises to level 3. Forging levels 1 to 3
// need 50, 100 and 150 exp.

#include <map>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "game/config/equipment_e.h"
#include "game/config/equipment_forging_e.h"
#include "game/config/equipment_fragment_e.h"
#include "game/config/level_equipment_e.h"
#include "game/config/level_equipment_forging_e.h"
#include "game/config/material_e.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/material.h"
#include "modules/player/module_fixture.h"
#include "support/player_log.h"

namespace korvath_test {

class EquipmentGrowthTest : public ModuleTest {
  protected:
    void SetUp() override {
        ModuleTest::SetUp();
        using Talvik::SSingleton;
        LoadExcel(SSingleton<Material_E>::Instance(), "Material_E",
                  "tempid\tname\ttype\n4101\tf1\t4\n4102\tf2\t4\n4103\tf3\t4\n4104\tf4\t4\n"
                  "4105\tf5\t4\n5002\tm2\t5\n5003\tm3\t5\n5009\tm9\t5\n");
        LoadExcel(SSingleton<Equipment_Fragment_E>::Instance(), "Equipment_Fragment_E",
                  "tempid\tequipment_type\tequipment_tempid\tnum\n4101\t1\t101\t3\n"
                  "4102\t1\t199\t3\n4104\t5\t101\t3\n4105\t4\t401\t1\n");
        LoadExcel(SSingleton<Equipment_Forging_E>::Instance(), "Equipment_Forging_E",
                  "tempid\texp\n5002\t40\n5003\t250\n");
        LoadExcel(SSingleton<Level_Equipment_Forging_E>::Instance(), "Level_Equipment_Forging_E",
                  "level\texp\n1\t50\n2\t100\n3\t150\n");
        LoadExcel(SSingleton<Weapon_E>::Instance(), "Weapon_E",
                  "tempid\tname\trank\tattack\tattackup\n101\tsword\t2\t10\t2\n"
                  "102\taxe\t3\t20\t5\n");
        LoadExcel(SSingleton<Armour_E>::Instance(), "Armour_E",
                  "tempid\tname\trank\tdefend\tdefendup\n201\tmail\t1\t8\t1\n");
        LoadExcel(SSingleton<Helm_E>::Instance(), "Helm_E",
                  "tempid\tname\trank\thp\thpup\n401\thelm\t1\t30\t3\n");
        LoadExcel(SSingleton<Level_Weapon_E>::Instance(), "Level_Weapon_E",
                  "level\trank\texp\n1\t2\t0\n2\t2\t100\n3\t2\t200\n4\t2\t300\n5\t2\t400\n"
                  "1\t3\t0\n2\t3\t100\n4\t3\t300\n");
        LoadExcel(SSingleton<Level_Armour_E>::Instance(), "Level_Armour_E",
                  "level\trank\texp\n1\t1\t0\n2\t1\t50\n3\t1\t80\n");
    }

    // One stored item row of player 42301.
    static Talvik::Data Item(int id, int type, int tempid, int level, int rank,
                             const char* attribute, const char* attributeup,
                             const char* forging = "", int forginglevel = 0, int forgingexp = 0) {
        Talvik::Data row;
        row["playerid"] = 42301;
        row["id"] = id;
        row["type"] = type;
        row["tempid"] = tempid;
        row["level"] = level;
        row["exp"] = 0;
        row["rank"] = rank;
        row["value"] = 0;
        row["attribute"] = attribute;
        row["attributeup"] = attributeup;
        row["forging"] = forging;
        row["forginglevel"] = forginglevel;
        row["forgingexp"] = forgingexp;
        return row;
    }
    static Talvik::Data Weapon(int id, int level, const char* forging = "", int forginglevel = 0,
                               int forgingexp = 0) {
        return Item(id, 1, 101, level, 2, "attack=10", "attack=2", forging, forginglevel,
                    forgingexp);
    }

    // Player 42301 of the level with the silver and the materials' stored text (e.g.
    // "{[4101]=3}"), holding the items, on a connection.
    static void Load(Player& player, int level, int silver, const char* materials,
                     const std::vector<Talvik::Data>& items) {
        Talvik::Data data;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["level"] = level;
        data["player"]["silver"] = silver;
        data["player"]["material"] = materials;
        for (const Talvik::Data& row : items)
            data[static_cast<int>(emLogic_EquipmentTable)].Push(row);
        player.DBRead(data);
        ASSERT_FALSE(player.LoadFailed());
        player.SetSocketID(0x01000001u);
    }

    // What a refusal must leave as it was: the silver, the materials and every item.
    static std::string Goods(Player& player) {
        std::string out = "silver " + std::to_string(player.GetLogic<Gold>()->GetSilver()) + "\n";
        for (const auto& [tempid, count] : player.GetLogic<Material>()->GetMaterials())
            out += "material " + std::to_string(tempid) + "=" + std::to_string(count) + "\n";
        for (const auto& [id, item] : player.GetLogic<EquipmentTable>()->GetEquipments())
            out += "item " + std::to_string(id) + " " +
                   Talvik::SSerialize::ToString(item->ToData()) + "\n";
        return out;
    }

    // The keyed save of the materials' column with the stored text.
    static std::string MaterialSaved(const std::string& text) {
        return PlayerLog::Key("10_42301_0",
                              "update Player set material='" + text + "' where playerid=42301");
    }
    // The common save of the shared Player-row values of a level-10 player with no points,
    // their clock running since the load.
    static std::string RowSaved(int silver) {
        return PlayerLog::Key("4_42301_0", "update Player set level=10,exp=0,gold=0,silver=" +
                                               std::to_string(silver) +
                                               ",bindgold=0,at=0,attime=" + std::to_string(kNow) +
                                               ",power=0,dex=0 where playerid=42301");
    }
    // The save of item id with the columns from level to forgingexp.
    static std::string ItemSaved(int id, const std::string& columns) {
        return PlayerLog::Key("6_42301_" + std::to_string(id),
                              "update EquipmentTable set " + columns +
                                  " where playerid=42301 and id=" + std::to_string(id));
    }
};

}  // namespace korvath_test
