/*
 * Tests the use of equipment fragments. A Use request names a fragment material by tempid; when at
 * least a full set is held, one set is taken, a new item of the fragment's template is inserted,
 * and the client gets code 0 with the item's type and template. Each case loads a player with
 * given materials and items, sends the request under emLogic_Equipment_Fragment through OnMessage,
 * and compares the PlayerLog, the console and the goods snapshot. A refusal prints a numbered
 * error and changes nothing, while holding fewer than a set gives a client reply of code 1
 * instead.
 */
#include "game/modules/equipment/equipment_fragment.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "game/core/player/player.h"
#include "game/modules/equipment/equipment_table.h"
#include "game/modules/player/material.h"
#include "modules/equipment/equipment_growth_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Strings = std::vector<std::string>;
using Talvik::Data;

class EquipmentFragmentTest : public korvath_test::EquipmentGrowthTest {
  protected:
    // A nil tempid leaves the key out, which produces the "no tempid" request.
    static Data Use(Data tempid) {
        Data request;
        if (!tempid.IsNil())
            request["tempid"] = tempid;
        return request;
    }
};

TEST_F(EquipmentFragmentTest, ExactlyASetMakesTheItemAndLeavesNoFragment) {
    Player player(42301);
    // Three of 4101 are exactly one set, and 5002 is held only to show it is left alone. Item 4 is
    // already held, and the new item is given id 5.
    Load(player, 10, 0, "{[4101]=3,[5002]=1}", {Weapon(4, 1)});
    PlayerLog log;
    korvath_test::OutputCapture capture;
    Data request = Use(Data(4101));
    player.OnMessage(emLogic_Equipment_Fragment, Equipment_Fragment::kUse, request);
    EXPECT_TRUE(capture.ConsoleLines().empty());
    EXPECT_EQ(log.Take(),
              (Strings{MaterialSaved("{[5002]=1}"),
                       PlayerLog::Sql("insert into EquipmentTable(playerid,id,type,tempid,level,"
                                      "exp,rank,attribute,attributeup) values(42301,5,1,101,1,0,"
                                      "2,'attack=10','attack=2')"),
                       PlayerLog::Client(22, 1,
                                         "{[\"code\"]=0,[\"equipment_type\"]=1,"
                                         "[\"equipment_tempid\"]=101}")}));
    EXPECT_EQ(player.GetLogic<Material>()->GetMaterial(4101), 0);
    ASSERT_NE(player.GetLogic<EquipmentTable>()->GetEquipment(5), nullptr);
    EXPECT_EQ(player.GetLogic<EquipmentTable>()->GetEquipment(5)->tempid, 101);
}

TEST_F(EquipmentFragmentTest, MoreThanASetTakesOnlyTheSet) {
    Player player(42301);
    Load(player, 10, 0, "{[4101]=7}", {});
    PlayerLog log;
    Data request = Use(Data(4101));
    player.OnMessage(emLogic_Equipment_Fragment, Equipment_Fragment::kUse, request);
    // Seven minus a set of three leaves four, and only one item is made.
    EXPECT_EQ(player.GetLogic<Material>()->GetMaterial(4101), 4);
    EXPECT_EQ(player.GetLogic<EquipmentTable>()->GetEquipments().size(), 1u);
}

TEST_F(EquipmentFragmentTest, EachRefusalLeavesGoodsAndStatementsUntouched) {
    const std::string refused = "Equipment_Fragment::C_QZ_EF_USE 错误";
    struct Case {
        const char* name;
        const char* materials;
        Data tempid;
        Strings printed;
        Strings log;
    };
    // The case with 4294971397 is 4101 plus 2 to the 32nd, so it would name the held fragment if
    // cut to 32 bits; it must be refused with code 1. Code 2 covers a material without a fragment
    // row, a template no table has, and kind 5. Holding one short of the set is not printed as an
    // error but answered with code 1.
    const Case cases[] = {
        {"none held", "{[4105]=1}", Data(4101), {refused + "1"}, {}},
        {"no tempid", "{[4101]=3}", Data(), {refused + "1"}, {}},
        {"a tempid that is no number", "{[4101]=3}", Data("4101"), {refused + "1"}, {}},
        {"a tempid past the int range",
         "{[4101]=3}",
         Data(int64_t{4294971397}),
         {refused + "1"},
         {}},
        {"a material without a fragment row", "{[4103]=9}", Data(4103), {refused + "2"}, {}},
        // Taken and then nothing made, before this was refused.
        {"a fragment naming a template no table has",
         "{[4102]=9}",
         Data(4102),
         {refused + "2"},
         {}},
        {"a fragment naming kind 5", "{[4104]=9}", Data(4104), {refused + "2"}, {}},
        {"one short of the set",
         "{[4101]=2}",
         Data(4101),
         {},
         {PlayerLog::Client(22, 1, "{[\"code\"]=1}")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        // Every case also holds weapon 1 and the same other starting goods, so the
        // before-and-after snapshot covers items as well as materials.
        Load(player, 10, 500, c.materials, {Weapon(1, 1)});
        const std::string before = Goods(player);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Data request = Use(c.tempid);
        player.OnMessage(emLogic_Equipment_Fragment, Equipment_Fragment::kUse, request);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(Goods(player), before);
    }
}

TEST_F(EquipmentFragmentTest, OtherKindsAreIgnored) {
    Player player(42301);
    Load(player, 10, 0, "{[4105]=1}", {});
    PlayerLog log;
    Data request = Use(Data(4105));
    // The request is sent under message kind 2 instead of kUse; nothing is logged and the fragment
    // stays held.
    player.OnMessage(emLogic_Equipment_Fragment, 2, request);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_EQ(player.GetLogic<Material>()->GetMaterial(4105), 1);
}

}  // namespace
