// An item made from fragments, strengthened and forged, every statement run on the game
// database by the logic database server's stand-in, and the player loaded again from it.

#include <gtest/gtest.h>
#include <lua.hpp>

#include <map>
#include <memory>
#include <string>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/peers/db_interface.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_forging.h"
#include "game/modules/equipment/equipment_fragment.h"
#include "game/modules/equipment/equipment_strengthen.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/gold.h"
#include "game/modules/player/level.h"
#include "game/modules/player/material.h"
#include "modules/equipment/equipment_growth_fixture.h"
#include "modules/player/reload_database.h"

namespace {

using Talvik::Data;

class EquipmentGrowthReloadTest : public korvath_test::EquipmentGrowthTest {
  protected:
    void SetUp() override {
        EquipmentGrowthTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(database_.Start());
    }

    static std::string Info(Player& player) {
        return Talvik::SSerialize::ToString(player.GetInfo());
    }

    korvath_test::ReloadDatabase database_;
};

TEST_F(EquipmentGrowthReloadTest, AnItemMadeStrengthenedAndForgedLoadsAgainAsInMemory) {
    // Both bounds at 2 make each strengthening gain exactly two levels, so the item's level 3
    // below does not depend on a random roll.
    ASSERT_EQ(luaL_dostring(Lua()->State(),
                            "def_strengthen_level_1 = 2\n"
                            "def_strengthen_level_2 = 2"),
              0);
    std::unique_ptr<Player> player = database_.LoadPlayer();
    // The use below spends 3 of these four 4101 fragments to make weapon 101 as item 1, leaving 1;
    // one forging leaves 1 of the two 5003 materials.
    player->GetLogic<Material>()->AddMaterial(4101, 4);
    player->GetLogic<Material>()->AddMaterial(5003, 2);
    player->GetLogic<Level>()->SetLevel(10);
    player->GetLogic<Level>()->Save();

    Data use;
    use["tempid"] = 4101;
    player->OnMessage(emLogic_Equipment_Fragment, Equipment_Fragment::kUse, use);
    Data strengthen;
    strengthen["id"] = 1;
    player->OnMessage(emLogic_Equipment_Strengthen, Equipment_Strengthen::kStrengthen, strengthen);
    Data forge;
    forge["id"] = 1;
    forge["materialid"] = 5003;
    player->OnMessage(emLogic_Equipment_Forging, Equipment_Forging::kForge, forge);
    const HeroEquipment* item = player->GetLogic<EquipmentTable>()->GetEquipment(1);
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->level, 3);
    // Forging with 5003 adds 250 exp: 50 for level 1 and 100 for level 2 leave 100, short of the
    // 150 that level 3 needs, so the forging level is 2.
    ASSERT_EQ(item->forginglevel, 2);
    ASSERT_EQ(player->GetLogic<Gold>()->GetSilver(), 7000);
    // Runs every recorded statement on the game database, so the second load reads only what those
    // statements stored.
    database_.RunAll();

    std::unique_ptr<Player> again = database_.LoadPlayer();
    // Matching info and goods text shows that every column touched by the growth came back as it
    // was held in memory.
    EXPECT_EQ(Info(*again), Info(*player));
    EXPECT_EQ(Goods(*again), Goods(*player));
    EXPECT_EQ(again->GetLogic<Material>()->GetMaterials(),
              (std::map<int, int>{{4101, 1}, {5003, 1}}));
    EXPECT_EQ(again->GetLogic<EquipmentTable>()->GetEquipments().size(), 1u);
}

}  // namespace
