#include "game/modules/player/gold.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "modules/player/module_fixture.h"

namespace {

using Talvik::Data;

class GoldTest : public korvath_test::ModuleTest {};

TEST_F(GoldTest, ANewPlayerHasTheSettingsMoney) {
    Player player(42301);
    Gold* gold = player.GetLogic<Gold>();
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->GetLogicId(), 12);
    EXPECT_EQ(gold->GetGold(), 7);
    EXPECT_EQ(gold->GetSilver(), 8000);
    EXPECT_EQ(gold->GetBindgold(), 9);
    EXPECT_EQ(Talvik::SSerialize::ToString(gold->GetData()),
              R"({["gold"]=7,["silver"]=8000,["bindgold"]=9})");
}

TEST_F(GoldTest, DBReadTakesTheRowsMoneyAndMissingColumnsAsNothing) {
    struct Case {
        const char* name;
        const char* row;
        int gold, silver, bindgold;
    };
    const Case cases[] = {
        {"every column", R"({["quhao"]=301,["gold"]=-200,["silver"]=5,["bindgold"]=2147483647})",
         -200, 5, 2147483647},
        {"none of them", R"({["playerid"]=42301,["quhao"]=301})", 0, 0, 0},
        {"text for a number", R"({["quhao"]=301,["gold"]="12",["silver"]=5})", 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        ASSERT_TRUE(Talvik::SSerialize::FromString(data["player"], c.row));
        player.DBRead(data);
        const Gold* gold = player.GetLogic<Gold>();
        EXPECT_EQ(gold->GetGold(), c.gold);
        EXPECT_EQ(gold->GetSilver(), c.silver);
        EXPECT_EQ(gold->GetBindgold(), c.bindgold);
    }
}

TEST_F(GoldTest, ClientMessagesAreIgnored) {
    Player player(42301);
    Data request;
    request["gold"] = 1000;
    EXPECT_TRUE(player.OnMessage(12, 0, request));
    EXPECT_EQ(player.GetLogic<Gold>()->GetGold(), 7);
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
