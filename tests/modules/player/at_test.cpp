/*
 * Checks the action-point module AT. It covers how AT loads the points and the start of the
 * current regeneration interval from the player row, and how reading the points adds whole
 * intervals up to the cap. It also covers how AddAT and FillAT change, save and push the points.
 * The fixture sets 6-minute (360 s) intervals and a cap of 33 and fixes the clock at kNow, which
 * SetNow moves. Reading through GetAT regenerates and saves the row when the points change, while
 * GetStoredAT returns the held value without regenerating. A start of 0 means regeneration is
 * stopped.
 */
#include "game/modules/player/at.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "game/core/player/player.h"
#include "game/modules/player/base_info.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"

namespace {

using Talvik::Data;

using Strings = std::vector<std::string>;

// One point every 6 minutes up to 33, as the fixture sets them.
class ATTest : public korvath_test::ModuleTest {
  protected:
    // A player with the row's points and clock, online on a gate this process does not
    // know, so that each push shows as the gate manager's refusal naming its kind.
    static AT* Load(Player& player, int at, int64_t attime) {
        // Only at and attime are set; reading this row is where a player below the cap with attime
        // 0 gets its clock started.
        Data data;
        data["player"]["at"] = at;
        data["player"]["attime"] = attime;
        player.DBRead(data);
        player.SetSocketID(0x7F000001u);
        return player.GetLogic<AT>();
    }
    // The console line the unknown gate produces, which is how each push to the client shows in
    // these tests.
    static std::string Pushed() { return "GameGateManager::SendToClient 错误1,协议号0"; }
    // The row BaseInfo's save writes; for these players every column except the two point values
    // is zero.
    static Message Saved(int at, int64_t attime) {
        return RowSaved("level=0,exp=0,gold=0,silver=0,bindgold=0,at=" + std::to_string(at) +
                        ",attime=" + std::to_string(attime) + ",power=0,dex=0");
    }
    // The clock counts milliseconds, hence the factor of 1000.
    static void SetNow(int64_t seconds) { Talvik::Clock::SetForTest(seconds * 1000); }
};

TEST_F(ATTest, ANewPlayerIsFullWithNoRegenerationRunning) {
    Player player(42301);
    const AT* at = player.GetLogic<AT>();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->GetLogicId(), 13);
    // A new player starts full at the cap of 33 with the clock stopped.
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
    // A stored start is kept as is. A player below the cap with no start gets kNow, while one
    // above the cap stays stopped. A missing row reads as 0 points, which is below the cap and so
    // also starts the clock.
    const Case cases[] = {
        {"both", R"({["quhao"]=301,["at"]=10,["attime"]=1420077000})", 10, 1420077000},
        {"below the cap with no clock", R"({["quhao"]=301,["at"]=10,["attime"]=0})", 10, kNow},
        {"above the cap", R"({["quhao"]=301,["at"]=50,["attime"]=0})", 50, 0},
        {"neither", R"({["playerid"]=42301,["quhao"]=301})", 0, kNow},
        {"no row at all", nullptr, 0, kNow},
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

TEST_F(ATTest, AStoredClockBefore1970IsRestartedAtTheLoad) {
    struct Case {
        const char* name;
        int64_t attime;
        bool refused;
        int64_t after;  // the clock after the load
        int at;         // the points then
    };
    // A negative start is refused with a console line and restarted at kNow, so the 23 points gain
    // nothing. A valid start 3000 s back gives 8 whole intervals (2880 s), hence 31 points and a
    // start 120 s back.
    const Case cases[] = {
        {"the lowest 64-bit number", INT64_MIN, true, kNow, 23},
        {"one second before 1970", -1, true, kNow, 23},
        {"a clock running for 3000 seconds", kNow - 3000, false, kNow - 120, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        Data data;
        data["player"]["quhao"] = 301;
        data["player"]["at"] = 23;
        data["player"]["attime"] = c.attime;
        korvath_test::OutputCapture capture;
        player.DBRead(data);
        AT* at = player.GetLogic<AT>();
        const Strings printed =
            c.refused ? Strings{"AT::DBRead attime无效,按0处理,playerid=42301,attime=" +
                                std::to_string(c.attime)}
                      : Strings{};
        // Only the refused starts print, and the line carries the stored value as read.
        EXPECT_EQ(capture.ConsoleLines(), printed);
        EXPECT_EQ(at->GetAT(), c.at);
        EXPECT_EQ(at->GetATTime(), c.after);
    }
}

TEST_F(ATTest, RegenerationAddsWholeIntervalsUpToTheCap) {
    struct Case {
        const char* name;
        int at;
        int64_t ago;
        int after;
        int64_t attime;  // 0: stopped
        bool saved;
    };
    // 3000 s is 8 intervals of 360 s, so 23 becomes 31 and the 120 s remainder stays in the start.
    // 300 s is under one interval, so nothing changes or saves. Both 30 plus 8 and 25 plus 8 end
    // at 33 and stop the clock. A player above the cap keeps 50.
    const Case cases[] = {
        {"eight intervals", 23, 3000, 31, kNow - 120, true},
        {"less than one", 23, 300, 23, kNow - 300, false},
        {"past the cap", 30, 3000, 33, 0, true},
        {"exactly to the cap", 25, 2880, 33, 0, true},
        {"above the cap and stopped", 50, 0, 50, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        // An ago of 0 loads a stopped clock rather than one started at kNow.
        AT* at = Load(player, c.at, c.ago == 0 ? 0 : kNow - c.ago);
        korvath_test::OutputCapture capture;
        EXPECT_EQ(at->GetAT(), c.after);
        EXPECT_EQ(at->GetATTime(), c.attime);
        if (c.saved) {
            // A change saves the row once with the new points and start.
            ExpectMessages({Saved(c.after, c.attime)});
        } else {
            ExpectMessages({});
        }
        // Regeneration writes the row but sends the client nothing.
        EXPECT_TRUE(capture.ConsoleLines().empty()) << "regeneration pushes nothing";
    }
}

TEST_F(ATTest, GetDataShowsTheSecondsToTheNextPointAndToTheCap) {
    Player player(42301);
    // Regeneration to 31 leaves 120 s of the current interval already run, so the next point is
    // 360 − 120 = 240 s away.
    AT* at = Load(player, 23, kNow - 3000);
    EXPECT_EQ(Talvik::SSerialize::ToString(at->GetData()),
              R"({["at"]=31,["maxat"]=33,["1"]=240,["2"]=960})");
    ExpectMessages({Saved(31, kNow - 120)});
    Player full(42301);
    // A player at the cap gets no time fields at all.
    EXPECT_EQ(Talvik::SSerialize::ToString(Load(full, 33, 0)->GetData()),
              R"({["at"]=33,["maxat"]=33})");
    ExpectMessages({});
}

TEST_F(ATTest, AddATSpendsToNothingAndGainsPastTheCapThenSavesAndPushes) {
    struct Case {
        const char* name;
        int at;
        int n;
        int after;
        int64_t attime;
    };
    // Spending floors at 0 and gains may pass the cap. A gain that would overflow stops at
    // INT_MAX. Dropping below the cap from a stopped clock starts it at kNow, and reaching the cap
    // stops it.
    const Case cases[] = {
        {"more than there is", 3, -5, 0, kNow},
        {"a gain on a full player", 33, 50, 83, 0},
        {"a spend from full starts the clock", 33, -10, 23, kNow},
        {"a gain to the cap stops it", 20, 13, 33, 0},
        {"past the int range", 33, 2147483647, 2147483647, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        AT* at = Load(player, c.at, 0);
        // Drains whatever the load wrote so only AddAT's own save is compared.
        Messages();
        korvath_test::OutputCapture capture;
        at->AddAT(c.n);
        EXPECT_EQ(at->GetStoredAT(), c.after);
        EXPECT_EQ(at->GetATTime(), c.attime);
        ExpectMessages({Saved(c.after, c.attime)});
        // Every AddAT both saves and pushes, one push each.
        EXPECT_EQ(capture.ConsoleLines(), Strings{Pushed()});
    }
}

TEST_F(ATTest, PointsSpentFromFullComeBackOverTime) {
    Player player(42301);
    AT* at = Load(player, 33, 0);
    at->AddAT(-10);
    ExpectMessages({Saved(23, kNow)});
    // After 3000 s, 8 intervals add 8 points and the start moves forward by exactly 2880 s, not to
    // the current time.
    SetNow(kNow + 3000);
    EXPECT_EQ(at->GetAT(), 31);
    ExpectMessages({Saved(31, kNow + 2880)});
    // Another 720 s makes 840 s since kNow + 2880, two more whole intervals, which reach the cap
    // and stop the clock.
    SetNow(kNow + 3000 + 720);
    EXPECT_EQ(at->GetAT(), 33);
    EXPECT_EQ(at->GetATTime(), 0);
    ExpectMessages({Saved(33, 0)});
}

TEST_F(ATTest, ALoadedPlayerBelowTheCapWithNoClockRegainsFromTheLoad) {
    Player player(42301);
    AT* at = Load(player, 20, 0);
    // The start given at load is held but not yet written; the explicit Save is what writes it.
    EXPECT_EQ(at->GetATTime(), kNow);
    player.GetLogic<BaseInfo>()->Save();
    ExpectMessages({Saved(20, kNow)});
    SetNow(kNow + 360);
    // One interval after the load adds one point and moves the start by 360 s.
    EXPECT_EQ(at->GetAT(), 21);
    ExpectMessages({Saved(21, kNow + 360)});
}

TEST_F(ATTest, FillATRaisesToTheCapOnlyWhenBelowIt) {
    struct Case {
        const char* name;
        int at;
        int after;
        bool changed;
    };
    // Only the case below the cap changes, saves and pushes; at or above the cap FillAT leaves
    // everything alone.
    const Case cases[] = {
        {"below", 20, 33, true},
        {"at the cap", 33, 33, false},
        {"above", 50, 50, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        AT* at = Load(player, c.at, 0);
        korvath_test::OutputCapture capture;
        at->FillAT();
        EXPECT_EQ(at->GetStoredAT(), c.after);
        // The clock ends stopped in all three cases, whether or not FillAT changed anything.
        EXPECT_EQ(at->GetATTime(), 0);
        if (c.changed) {
            ExpectMessages({Saved(c.after, 0)});
            EXPECT_EQ(capture.ConsoleLines(), Strings{Pushed()});
        } else {
            ExpectMessages({});
            EXPECT_TRUE(capture.ConsoleLines().empty());
        }
    }
}

// Start-up and "reload" refuse an interval below one minute; should one reach the module
// all the same, the points stand still instead of being divided by it.
TEST_F(ATTest, WithoutMinutesPerPointNothingRegeneratesAndNoTimesAreShown) {
    // Both a zero and a negative interval are tried.
    for (const int minute : {0, -6}) {
        SCOPED_TRACE(minute);
        const std::string line = "def_at_minute = " + std::to_string(minute);
        // Overwrites the setting in the fixture's Lua state, which the module reads.
        ASSERT_EQ(luaL_dostring(Lua()->State(), line.c_str()), 0);
        Player player(42301);
        AT* at = Load(player, 33, 0);
        at->AddAT(-10);
        // With no usable interval, a spend from full leaves the clock stopped.
        EXPECT_EQ(at->GetATTime(), 0);
        ExpectMessages({Saved(23, 0)});
        SetNow(kNow + 100000);
        // Even 100000 s later no point comes back and nothing is saved.
        EXPECT_EQ(at->GetAT(), 23);
        EXPECT_EQ(Talvik::SSerialize::ToString(at->GetData()), R"({["at"]=23,["maxat"]=33})");
        ExpectMessages({});
        // Puts the clock back so the next setting starts from kNow again.
        SetNow(kNow);
    }
}

}  // namespace
