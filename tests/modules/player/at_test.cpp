#include "game/modules/player/at.h"

#include <gtest/gtest.h>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "modules/player/module_fixture.h"

namespace {

using Talvik::Data;

class ATTest : public korvath_test::ModuleTest {};

TEST_F(ATTest, ANewPlayerIsFullWithNoRegenerationRunning) {
    Player player(42301);
    const AT* at = player.GetLogic<AT>();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->GetLogicId(), 13);
    EXPECT_EQ(at->GetStoredAT(), 33);
    EXPECT_EQ(at->GetATTime(), 0);
}

TEST_F(ATTest, DBReadTakesThePointsAndTheIntervalStart) {
    struct Case {
        const char* name;
        const char* row;
        int at;
        int64_t attime;
    };
    const Case cases[] = {
        {"both", R"({["quhao"]=301,["at"]=10,["attime"]=1420077000})", 10, 1420077000},
        {"above the cap", R"({["quhao"]=301,["at"]=50,["attime"]=0})", 50, 0},
        {"neither", R"({["playerid"]=42301,["quhao"]=301})", 0, 0},
        {"no row at all", nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        if (c.row != nullptr) {
            ASSERT_TRUE(Talvik::SSerialize::FromString(data["player"], c.row));
        }
        player.DBRead(data);
        EXPECT_EQ(player.GetLogic<AT>()->GetStoredAT(), c.at);
        EXPECT_EQ(player.GetLogic<AT>()->GetATTime(), c.attime);
    }
}

}  // namespace
