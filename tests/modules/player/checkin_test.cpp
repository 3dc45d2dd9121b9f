/*
 * Drives the Checkin and CheckinVip logics of a loaded Player through OnMessage on fids 16 and 17,
 * with the clock pinned by SetNow. It checks what PlayerLog records (client replies, SQL saves and
 * the common save) and what is printed to the console. Each test loads a Player from a Row, sends
 * state or check-in requests, and compares the taken log lines with strings built by State,
 * VipState, Saved, VipSaved and Given. SetUp loads small reward tables, so a day's silver equals
 * its day number and a VIP reward is 10 or 20 bound gold. Each log.Take sees only the lines logged
 * since the previous take.
 */
#include "game/modules/player/checkin.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/date.h"
#include "framework/foundation/serialize.h"
#include "game/config/checkin_xml.h"
#include "game/core/player/player.h"
#include "game/modules/player/checkin_vip.h"
#include "game/modules/player/viplevel.h"
#include "modules/player/module_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;
using Talvik::Data;

// Checkin.xml: day n gives n silver, days 1 to 7. CheckinVip.xml: VIP 1 gives 10 bound
// gold, VIP 2 20; no other VIP level has an entry.
std::string CheckinXml() {
    // The seven entries are built in a loop so reward and day stay equal: day 3, for example,
    // becomes <Checkin day='3'><Silver value='3'/></Checkin>.
    std::string xml = "<CheckinList>";
    for (int day = 1; day <= 7; ++day) {
        xml += "<Checkin day='" + std::to_string(day) + "'><Silver value='" + std::to_string(day) +
               "'/></Checkin>";
    }
    return xml + "</CheckinList>";
}
constexpr const char* kCheckinVipXml = R"(<CheckinVipList>
    <CheckinVip viplevel="1"><Bindgold value="10"/></CheckinVip>
    <CheckinVip viplevel="2"><Bindgold value="20"/></CheckinVip>
</CheckinVipList>)";

class CheckinTest : public korvath_test::ModuleTest {
  protected:
    // The base fixture is set up first, then both tables are loaded, so every Player built in a
    // test body sees them.
    void SetUp() override {
        ModuleTest::SetUp();
        LoadXml<Checkin_xml>("Checkin.xml", CheckinXml().c_str());
        LoadXml<CheckinVip_xml>("CheckinVip.xml", kCheckinVipXml);
    }

    // Holds the columns Load writes. A Row written as {} is a player who never checked in, with
    // count 0 and VIP level 0.
    struct Row {
        int checkin = 0;
        int64_t checkintime = 0;
        int64_t checkinviptime = 0;
        int viplevel = 0;
    };
    // Player 42301 from a row with these columns and no money, online.
    static void Load(Player& player, const Row& row) {
        Data data;
        data["player"]["playerid"] = 42301;
        data["player"]["quhao"] = 301;
        data["player"]["checkin"] = row.checkin;
        data["player"]["checkintime"] = row.checkintime;
        data["player"]["checkinviptime"] = row.checkinviptime;
        data["player"]["viplevel"] = row.viplevel;
        player.DBRead(data);
        // A nonzero socket makes the player online, so reward pushes appear as Client lines in the
        // log; GoldTest shows that socket 0 gets no push.
        player.SetSocketID(0x01000001u);
    }

    // Seconds since 1970 of a local time "YYYY-MM-DD hh:mm:ss"; 0 for null.
    static int64_t Time(const char* local) {
        return local != nullptr ? Talvik::Date::String_Time(local) : 0;
    }
    static void SetNow(int64_t seconds) { Talvik::Clock::SetForTest(seconds * 1000); }

    // A request of that kind with one key of the client's own, which every reply keeps.
    static Data Send(Player& player, int fid, int kind) {
        Data request;
        // seq is the client's key. Every expected reply body starts with it, and a check-in leaves
        // it as the request's only key.
        request["seq"] = 5;
        player.OnMessage(fid, kind, request);
        // The request is returned so a test can see whether the handler wrote into it.
        return request;
    }
    static std::string State(int checkin, bool cancheck) {
        return PlayerLog::Client(16, 1,
                                 R"({["seq"]=5,["checkin"]=)" + std::to_string(checkin) +
                                     R"(,["cancheck"]=)" + (cancheck ? "1" : "0") + "}");
    }
    static std::string VipState(bool cancheck) {
        return PlayerLog::Client(
            17, 1, std::string(R"({["seq"]=5,["cancheck"]=)") + (cancheck ? "1" : "0") + "}");
    }
    static std::string Saved(int checkin, int64_t time) {
        return PlayerLog::Sql("update Player set checkin=" + std::to_string(checkin) +
                              ",checkintime=" + std::to_string(time) + " where playerid=42301");
    }
    static std::string VipSaved(int64_t time) {
        return PlayerLog::Sql("update Player set checkinviptime=" + std::to_string(time) +
                              " where playerid=42301");
    }
    // The action points in the common save. A player loaded with none has the clock
    // running from the load; one point comes back every 6 minutes, so a day later they
    // are back at the cap and the clock has stopped.
    static std::string Points(int at, int64_t attime) {
        return "at=" + std::to_string(at) + ",attime=" + std::to_string(attime);
    }
    static std::string CommonSave(int silver, int bindgold, const std::string& points) {
        return PlayerLog::Key(
            "4_42301_0", "update Player set level=0,exp=0,gold=0,silver=" + std::to_string(silver) +
                             ",bindgold=" + std::to_string(bindgold) + "," + points +
                             ",power=0,dex=0 where playerid=42301");
    }
    // The common save of the shared Player values with this money and these points, and
    // the push of the balance a reward changed (1 silver, 2 bound gold).
    static Lines Given(int kind, int silver, int bindgold, const std::string& points) {
        // Worked example: Given(2, 3, 10, p) yields the common save with silver=3,bindgold=10,
        // then a push on fid 12, kind 2, with body {["bindgold"]=10}.
        const std::string value = std::to_string(kind == 1 ? silver : bindgold);
        return {CommonSave(silver, bindgold, points),
                PlayerLog::Client(12, kind,
                                  std::string(kind == 1 ? R"({["silver"]=)" : R"({["bindgold"]=)") +
                                      value + "}")};
    }
};

// Concatenates the parts in the order given, which must be the order the log shows.
Lines Join(std::initializer_list<Lines> parts) {
    Lines out;
    for (const Lines& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

TEST_F(CheckinTest, EachCheckInIsAllowedOncePerLocalCalendarDay) {
    struct Case {
        const char* name;
        const char* last;  // the stored time of both check-ins, local; null: never
        const char* now;
        bool allowed;
    };
    // Only the local calendar dates of last and now decide the outcome. 23:59:59 followed by
    // 00:00:01 the next day is allowed, though only two seconds apart. 00:01 followed by 23:59 the
    // same day is refused. A stored date later than now is still a different date, so it is
    // allowed.
    const Case cases[] = {
        {"never checked in", nullptr, "2015-01-01 10:00:00", true},
        {"23:59 and then 00:01", "2015-01-01 23:59:00", "2015-01-02 00:01:00", true},
        {"the day's last second and then the next day's first", "2015-01-01 23:59:59",
         "2015-01-02 00:00:01", true},
        {"00:01 and then 23:59 of the same day", "2015-01-02 00:01:00", "2015-01-02 23:59:00",
         false},
        {"midnight and then its next second", "2015-01-02 00:00:00", "2015-01-02 00:00:01", false},
        {"the same second", "2015-01-02 08:00:00", "2015-01-02 08:00:00", false},
        {"three days missed", "2014-12-29 22:00:00", "2015-01-02 08:00:00", true},
        {"the clock set back a day", "2015-01-03 09:00:00", "2015-01-02 09:00:00", true},
        {"the clock set back within the day", "2015-01-02 09:00:00", "2015-01-02 08:00:00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is set before the Player is built and loaded, so its action point clock starts
        // at now and Points(0, now) appears in the expected saves.
        const int64_t now = Time(c.now);
        SetNow(now);
        Player player(42301);
        // Two days of the cycle done: a check-in gives day 3, whatever the days between.
        Load(player, {2, Time(c.last), Time(c.last), 1});
        PlayerLog log;
        korvath_test::OutputCapture capture;

        Send(player, 16, Checkin::kGetCheckinState);
        Send(player, 17, CheckinVip::kGetCheckinVipState);
        // Before anything changes, both state replies report count 2 and a cancheck that matches
        // the case.
        EXPECT_EQ(log.Take(), (Lines{State(2, c.allowed), VipState(c.allowed)}));

        const Data request = Send(player, 16, Checkin::kGetCheckin);
        // The check-in writes nothing back into the request; its effects appear only in the log.
        EXPECT_EQ(Talvik::SSerialize::ToString(request), R"({["seq"]=5})") << "no reply";
        Send(player, 17, CheckinVip::kGetCheckinVip);
        if (c.allowed) {
            // Expected order: 3 silver for day 3 with its push, then the Checkin SQL save, then
            // the VIP SQL save, then the VIP 1 reward of 10 bound gold. That reward's common save
            // still shows the 3 silver.
            EXPECT_EQ(log.Take(), Join({Given(1, 3, 0, Points(0, now)),
                                        {Saved(3, now), VipSaved(now)},
                                        Given(2, 3, 10, Points(0, now))}));
            EXPECT_TRUE(capture.ConsoleLines().empty());
        } else {
            EXPECT_TRUE(log.Take().empty());
            // Each refused request logs nothing and prints one line naming its handler; the two
            // lines carry different codes.
            EXPECT_EQ(capture.ConsoleLines(), (Lines{"Checkin::C_QZ_GET_CHECKIN 错误1",
                                                     "CheckinVip::C_QZ_GET_CHECKINVIP 错误2"}));
        }

        // Whatever happened, the day is taken now.
        Send(player, 16, Checkin::kGetCheckinState);
        Send(player, 17, CheckinVip::kGetCheckinVipState);
        // An allowed check-in has moved the count to 3. A refused one leaves it at 2. In both
        // cases each state now reports that no check-in is possible.
        EXPECT_EQ(log.Take(), (Lines{State(c.allowed ? 3 : 2, false), VipState(false)}));
        Send(player, 16, Checkin::kGetCheckin);
        Send(player, 17, CheckinVip::kGetCheckinVip);
        // A second attempt on the same date logs nothing, whatever the case.
        EXPECT_TRUE(log.Take().empty());
    }
}

TEST_F(CheckinTest, TheSeventhCheckInEndsTheCycleAndTheEighthGivesDayOneAgain) {
    Player player(42301);
    Load(player, {});
    PlayerLog log;
    const Checkin* checkin = player.GetLogic<Checkin>();
    int silver = 0;
    // Nine check-ins at 10:00 on consecutive days, so each one falls on a new date.
    for (int n = 1; n <= 9; ++n) {
        SCOPED_TRACE("check-in " + std::to_string(n));
        const int64_t now = Talvik::Date::MakeTime(2015, 1, n, 10, 0, 0);
        SetNow(now);
        // Worked example: n = 7 gives day 7 and a saved count of 0, n = 8 gives day 1 with count
        // 1, and n = 9 gives day 2 with count 2.
        const int day = (n - 1) % 7 + 1;
        const int count = day == 7 ? 0 : day;
        // The running silver is the sum of the day rewards: 28 after the seventh check-in, then 29
        // and 31.
        silver += day;
        Send(player, 16, Checkin::kGetCheckin);
        // Loaded with no points on the first day: full again by the second, where the
        // reward's save first saves the regained points on their own.
        const Lines regained = n == 2 ? Lines{CommonSave(silver, 0, Points(33, 0))} : Lines{};
        // The first check-in shows attime kNow because Load ran before the loop's first SetNow.
        const std::string points = n == 1 ? Points(0, kNow) : Points(33, 0);
        EXPECT_EQ(log.Take(), Join({regained, Given(1, silver, 0, points), {Saved(count, now)}}));
        // GetCheckin returns the same count that the SQL save wrote.
        EXPECT_EQ(checkin->GetCheckin(), count);
    }
}

TEST_F(CheckinTest, AStoredCountThatNoCheckInCanFollowIsTakenAsZeroAtTheLoad) {
    struct Case {
        const char* name;
        int stored;
        bool refused;
        int silver;  // the day's reward; 0: a day without an entry
        int saved;   // the count after the check-in
    };
    // INT_MAX and -3 are refused at the load and start the cycle over: day 1, 1 silver, count 1.
    // INT_MAX - 1 is kept, so the next day is INT_MAX, which has no entry: there is no reward and
    // the count is saved as 0. A stored 3 leads to day 4, with 4 silver and count 4.
    const Case cases[] = {
        {"the last int", INT_MAX, true, 1, 1},
        {"below 0", -3, true, 1, 1},
        {"one below the last int", INT_MAX - 1, false, 0, 0},
        {"three days of the cycle done", 3, false, 4, 4},
    };
    const int64_t now = Time("2015-01-02 08:00:00");
    SetNow(now);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Player player(42301);
        korvath_test::OutputCapture capture;
        // The refusal is printed during DBRead, before any request, and its line includes the
        // stored value.
        Load(player, {c.stored});
        const Lines printed =
            c.refused ? Lines{"Checkin::DBRead checkin无效,按0处理,playerid=42301,checkin=" +
                              std::to_string(c.stored)}
                      : Lines{};
        EXPECT_EQ(capture.ConsoleLines(), printed);
        PlayerLog log;
        Send(player, 16, Checkin::kGetCheckin);
        // When the day has no reward, only the Checkin SQL save is logged.
        EXPECT_EQ(log.Take(), Join({c.silver != 0 ? Given(1, c.silver, 0, Points(0, now)) : Lines{},
                                    {Saved(c.saved, now)}}));
    }
}

TEST_F(CheckinTest, AVipCheckInNeedsAVipLevelAndGivesThatLevelsEntry) {
    const int64_t now = Time("2015-01-02 08:00:00");
    struct Case {
        const char* name;
        int viplevel;
        const char* last;
        Lines log;
        Lines printed;
    };
    // VIP 0 and below are refused with code 1 even when today's VIP check-in is already taken; a
    // taken day alone gives code 2, so the level is checked first. VIP 2 logs its save and then 20
    // bound gold. VIP 5 passes both checks and saves the time, but it has no reward entry.
    const Case cases[] = {
        {"VIP 0", 0, nullptr, {}, {"CheckinVip::C_QZ_GET_CHECKINVIP 错误1"}},
        {"VIP 0 having checked in today",
         0,
         "2015-01-02 07:00:00",
         {},
         {"CheckinVip::C_QZ_GET_CHECKINVIP 错误1"}},
        {"a VIP level below 0", -1, nullptr, {}, {"CheckinVip::C_QZ_GET_CHECKINVIP 错误1"}},
        {"VIP 2",
         2,
         "2015-01-01 23:00:00",
         Join({{VipSaved(now)}, Given(2, 0, 20, Points(0, now))}),
         {}},
        {"a VIP level the table has no entry for", 5, nullptr, {VipSaved(now)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetNow(now);
        Player player(42301);
        // Only the VIP time and level vary here; the plain check-in columns stay 0.
        Load(player, {0, 0, Time(c.last), c.viplevel});
        PlayerLog log;
        korvath_test::OutputCapture capture;
        Send(player, 17, CheckinVip::kGetCheckinVip);
        EXPECT_EQ(log.Take(), c.log);
        EXPECT_EQ(capture.ConsoleLines(), c.printed);
    }
}

TEST_F(CheckinTest, TheVipStateAnswersByTheDateWhateverTheVipLevel) {
    Player player(42301);
    Load(player, {});
    PlayerLog log;
    // VIP level 0 still gets cancheck 1, even though a VIP check-in at that level is refused.
    Send(player, 17, CheckinVip::kGetCheckinVipState);
    EXPECT_EQ(log.Take(), Lines{VipState(true)});
}

TEST_F(CheckinTest, OtherKindsAreIgnored) {
    Player player(42301);
    Load(player, {0, 0, 0, 1});
    PlayerLog log;
    // Kinds -1, 1, 3 and 4 on either fid leave the request untouched and log nothing.
    for (const int fid : {16, 17}) {
        for (const int kind : {-1, 1, 3, 4}) {
            SCOPED_TRACE(std::to_string(fid) + "." + std::to_string(kind));
            const Data request = Send(player, fid, kind);
            EXPECT_EQ(Talvik::SSerialize::ToString(request), R"({["seq"]=5})");
            EXPECT_TRUE(log.Take().empty());
        }
    }
}

}  // namespace
