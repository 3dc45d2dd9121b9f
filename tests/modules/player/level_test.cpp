#include "game/modules/player/level.h"

#include <gtest/gtest.h>

#include <set>

#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"

namespace {

using Talvik::Data;

class LevelTest : public korvath_test::ModuleTest {};

TEST_F(LevelTest, ANewPlayerIsAtLevelOneWithNothingPending) {
    Player player(42301);
    const Level* level = player.GetLogic<Level>();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetLogicId(), 11);
    EXPECT_EQ(level->GetName(), "Level");
    EXPECT_EQ(level->GetLevel(), 1);
    EXPECT_EQ(level->GetExp(), 0);
    EXPECT_TRUE(level->GetLevelReward().empty());
}

TEST_F(LevelTest, DBReadTakesTheLevelTheExpAndThePendingLevels) {
    struct Case {
        const char* name;
        const char* row;
        int level;
        int exp;
        std::set<int> pending;
        bool failed;
    };
    const Case cases[] = {
        {"every column",
         R"({["quhao"]=301,["level"]=12,["exp"]=340,["levelreward"]="{[1]=5,[2]=10,[3]=5}"})",
         12,
         340,
         {5, 10},
         false},
        {"an empty list",
         R"({["quhao"]=301,["level"]=3,["exp"]=0,["levelreward"]=""})",
         3,
         0,
         {},
         false},
        {"a broken list",
         R"({["quhao"]=301,["level"]=3,["exp"]=9,["levelreward"]="{[1]="})",
         3,
         9,
         {},
         true},
        {"a list of texts",
         R"({["quhao"]=301,["level"]=3,["exp"]=9,["levelreward"]="{[1]='a'}"})",
         3,
         9,
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        ASSERT_TRUE(Talvik::SSerialize::FromString(data["player"], c.row));
        korvath_test::OutputCapture capture;
        player.DBRead(data);
        const Level* level = player.GetLogic<Level>();
        EXPECT_EQ(level->GetLevel(), c.level);
        EXPECT_EQ(level->GetExp(), c.exp);
        EXPECT_EQ(level->GetLevelReward(), c.pending);
        // A list that does not read back fails the load, naming where it is stored.
        EXPECT_EQ(player.LoadFailed(), c.failed);
        EXPECT_EQ(
            capture.ConsoleText().find("玩家数据无法读取,playerid=42301,table=Player,row=42301,"
                                       "column=levelreward") != std::string::npos,
            c.failed);
    }
}

}  // namespace
