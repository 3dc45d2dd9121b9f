/*
 * Checks the scrolling announcement manager, whose rows hold a zone, text, start, end and minute
 * value and whose timers live in the fixture's STimer. Insert stores a row and pushes it at once
 * if its window is open, or arms a start timer that pushes it later. An end timer pushes the
 * removal and then deletes the row. Advance moves the test clock and fires due timers, and each
 * step's SQL and client lines are checked through PlayerLog. One player is online in zone 5 and
 * one in zone 6, so a zone 0 push gives two lines.
 */
#include "game/services/paomadeng_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/loop/s_timer.h"
#include "services/service_fixture.h"
#include "support/output_capture.h"
#include "support/player_log.h"

namespace {

using korvath_test::PlayerLog;
using Lines = std::vector<std::string>;

constexpr unsigned kZone5Key = 0x01000005u;
constexpr unsigned kZone6Key = 0x01000006u;

// The clock's day, 2015-01-01, at the time of day given ("10:00:30").
std::string At(const char* time) {
    return std::string("2015-01-01 ") + time;
}
// Its seconds since 1970.
int64_t SecondsAt(int hour, int minute, int second) {
    // Counted from the test clock at 10:00:00: SecondsAt(10, 0, 30) is 1420077630 and SecondsAt(9,
    // 0, 0) is 1420074000.
    return 1420077600 + (hour - 10) * 3600 + minute * 60 + second;
}

std::string InsertSql(int id, int quhao, const std::string& quotedText, const char* start,
                      const char* end, int minute) {
    // Start and end are times of day that At expands to full timestamps in the expected SQL.
    return PlayerLog::Sql(
        "insert into PaomadengManager(id,quhao,text,starttime,endtime,minute) values(" +
        std::to_string(id) + "," + std::to_string(quhao) + "," + quotedText + ",'" + At(start) +
        "','" + At(end) + "'," + std::to_string(minute) + ")");
}
std::string Deleted(int id) {
    return PlayerLog::Sql("delete from PaomadengManager where id=" + std::to_string(id));
}
std::string Record(int id, const std::string& text, int64_t endtime, int minute) {
    // In a push the end time is given in seconds, not as the stored text.
    return "{[\"id\"]=" + std::to_string(id) + ",[\"text\"]=\"" + text +
           "\",[\"endtime\"]=" + std::to_string(endtime) +
           ",[\"minute\"]=" + std::to_string(minute) + "}";
}
std::string Started(int id, const std::string& text, int64_t endtime, int minute) {
    // The push that shows an announcement to a player; Removed is the push that withdraws it.
    return PlayerLog::Client(8, 2, Record(id, text, endtime, minute));
}
std::string Removed(int id) {
    return PlayerLog::Client(8, 3, "{[\"id\"]=" + std::to_string(id) + "}");
}

// One player online in zone 5 and one in zone 6: a push to one zone is one line, a push
// to every zone two. The announcements' timers are in the fixture's own table.
class PaomadengManagerTest : public korvath_test::ServiceTest {
  protected:
    void SetUp() override {
        ServiceTest::SetUp();
        zone5_ = Online(42005, 5, kZone5Key);
        Online(42006, 6, kZone6Key);
    }

    // The clock moves on and the due timers fire, as the main loop runs them.
    void Advance(int64_t seconds) {
        // The clock counts milliseconds, so seconds are scaled by 1000 before the due timers are
        // run.
        Talvik::Clock::AdvanceForTest(seconds * 1000);
        timers_.Update();
    }

    static std::vector<int> Ids(const PaomadengManager& paomadengs) {
        std::vector<int> ids;
        for (const auto& [id, paomadeng] : paomadengs.GetMap()) {
            ids.push_back(id);
        }
        return ids;
    }

    Talvik::STimer timers_;
    Player* zone5_ = nullptr;
};

TEST_F(PaomadengManagerTest, AnOpenWindowIsToldAtOnceAndRemovedAtItsEnd) {
    PaomadengManager paomadengs(&timers_);
    PlayerLog log;
    // Started in the past and ending 30 seconds from now: the SQL is logged and the start is
    // pushed immediately, with the end given in seconds.
    EXPECT_EQ(paomadengs.Insert(5, "a", At("09:00:00"), At("10:00:30"), 3),
              PaomadengManager::kInsertDone);
    const int64_t end = SecondsAt(10, 0, 30);
    EXPECT_EQ(log.Take(),
              (Lines{InsertSql(1, 5, "'a'", "09:00:00", "10:00:30", 3), Started(1, "a", end, 3)}));
    ASSERT_EQ(Ids(paomadengs), std::vector<int>{1});
    // A nonzero timer id shows the end timer is armed.
    EXPECT_NE(paomadengs.GetMap().at(1)->GetTimerId(), 0u);

    // Nothing fires one second before the end; the next second fires the removal.
    Advance(29);
    EXPECT_TRUE(log.Take().empty());
    // The end timer deletes the announcement it belongs to.
    Advance(1);
    EXPECT_EQ(log.Take(), (Lines{Removed(1), Deleted(1)}));
    EXPECT_TRUE(paomadengs.GetMap().empty());
    EXPECT_FALSE(timers_.HaveTimer());
}

TEST_F(PaomadengManagerTest, AFutureStartIsToldWhenItComesAndRemovedAtTheEnd) {
    PaomadengManager paomadengs(&timers_);
    PlayerLog log;
    // A zone 0 row that starts in the future logs only its SQL at insert time.
    paomadengs.Insert(0, "b", At("10:01:00"), At("10:02:00"), 0);
    EXPECT_EQ(log.Take(), Lines{InsertSql(1, 0, "'b'", "10:01:00", "10:02:00", 0)});
    Advance(59);
    EXPECT_TRUE(log.Take().empty());
    // At its start both online players are told, and at its end both get the removal before the
    // row is deleted.
    Advance(1);
    const std::string started = Started(1, "b", SecondsAt(10, 2, 0), 0);
    EXPECT_EQ(log.Take(), (Lines{started, started}));
    Advance(60);
    EXPECT_EQ(log.Take(), (Lines{Removed(1), Removed(1), Deleted(1)}));
    EXPECT_TRUE(paomadengs.GetMap().empty());
    EXPECT_FALSE(timers_.HaveTimer());
}

TEST_F(PaomadengManagerTest, TheWindowDecidesWhatAnInsertDoes) {
    struct Row {
        const char* name;
        const char* start;
        const char* end;
        Lines inserted;        // at the insert
        Lines afterOneSecond;  // the timers that fire when a second has passed
        std::vector<int> held;
    } rows[] = {
        {"expired: nothing stored or told", "09:00:00", "09:59:59", {}, {}, {}},
        {"ending this second: still running",
         "09:00:00",
         "10:00:00",
         {InsertSql(1, 5, "'c'", "09:00:00", "10:00:00", 0),
          Started(1, "c", SecondsAt(10, 0, 0), 0)},
         {Removed(1), Deleted(1)},
         {}},
        {"starting this second: told by the insert and again by its start timer",
         "10:00:00",
         "10:05:00",
         {InsertSql(1, 5, "'c'", "10:00:00", "10:05:00", 0),
          Started(1, "c", SecondsAt(10, 5, 0), 0)},
         {Started(1, "c", SecondsAt(10, 5, 0), 0)},
         {1}},
        {"ending before it starts: told at its start and removed at once",
         "10:00:01",
         "10:00:00",
         {InsertSql(1, 5, "'c'", "10:00:01", "10:00:00", 0)},
         {Started(1, "c", SecondsAt(10, 0, 0), 0), Removed(1), Deleted(1)},
         {}},
    };
    // Each row resets the clock to 10:00:00 and inserts into zone 5. An end at or after now counts
    // as running, and a start at exactly now is pushed at insert and again by its start timer. An
    // end before the start still arms the start timer, which pushes and removes at once. A window
    // already past stores nothing, yet Insert still returns kInsertDone.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Talvik::Clock::SetForTest(SecondsAt(10, 0, 0) * 1000);
        PaomadengManager paomadengs(&timers_);
        PlayerLog log;
        EXPECT_EQ(paomadengs.Insert(5, "c", At(row.start), At(row.end), 0),
                  PaomadengManager::kInsertDone);
        EXPECT_EQ(log.Take(), row.inserted);
        Advance(1);
        EXPECT_EQ(log.Take(), row.afterOneSecond);
        EXPECT_EQ(Ids(paomadengs), row.held);
    }
}

TEST_F(PaomadengManagerTest, BadInputIsRefusedWithoutAnAssertion) {
    struct Row {
        const char* name;
        std::string text;
        std::string start;
        std::string end;
        PaomadengManager::InsertResult result;
        const char* logged;
    } rows[] = {
        {"an empty text", "", At("09:00:00"), At("11:00:00"), PaomadengManager::kInsertBadText,
         "PaomadengManager::Insert 错误1"},
        {"a text that is not GBK", "a\xFF", At("09:00:00"), At("11:00:00"),
         PaomadengManager::kInsertBadText, "PaomadengManager::Insert 错误1"},
        {"a start that is no date", "t", "tomorrow", At("11:00:00"),
         PaomadengManager::kInsertBadTime, "PaomadengManager::Insert 错误2"},
        {"an empty start", "t", "", At("11:00:00"), PaomadengManager::kInsertBadTime,
         "PaomadengManager::Insert 错误2"},
        {"month 13", "t", "2015-13-01 09:00:00", At("11:00:00"), PaomadengManager::kInsertBadTime,
         "PaomadengManager::Insert 错误2"},
        {"an end without a time", "t", At("09:00:00"), "2015-01-02",
         PaomadengManager::kInsertBadTime, "PaomadengManager::Insert 错误2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PaomadengManager paomadengs(&timers_);
        PlayerLog log;
        korvath_test::OutputCapture capture;
        // Text failures give kInsertBadText and log error 1; start or end failures give
        // kInsertBadTime and log error 2. No SQL, entry or timer is left behind in either case.
        EXPECT_EQ(paomadengs.Insert(5, row.text, row.start, row.end, 1), row.result);
        EXPECT_EQ(Unstamped(capture.LogLines()), Lines{row.logged});
        EXPECT_TRUE(log.Take().empty());
        EXPECT_TRUE(paomadengs.GetMap().empty());
        EXPECT_FALSE(timers_.HaveTimer());
    }
}

TEST_F(PaomadengManagerTest, ATextHoldingQuotesIsStoredExactly) {
    PaomadengManager paomadengs(&timers_);
    PlayerLog log;
    // A start without zero padding is accepted and logged padded, and quotes are doubled only in
    // the SQL.
    paomadengs.Insert(6, "it's 'on'", "2015-1-1 10:30:00", At("11:00:00"), 2);
    EXPECT_EQ(log.Take(), Lines{InsertSql(1, 6, "'it''s ''on'''", "10:30:00", "11:00:00", 2)});
    EXPECT_EQ(paomadengs.GetMap().at(1)->GetText(), "it's 'on'");
}

TEST_F(PaomadengManagerTest, DeletingToldOnlyForStartedAnnouncements) {
    PaomadengManager paomadengs(&timers_);
    paomadengs.Insert(5, "waiting", At("10:30:00"), At("11:00:00"), 0);
    paomadengs.Insert(5, "running", At("09:30:00"), At("11:00:00"), 0);
    PlayerLog log;
    // Announcement 1 has not started, so deleting it logs only SQL; the unknown id 7 does nothing.
    paomadengs.Delete(1);
    EXPECT_EQ(log.Take(), Lines{Deleted(1)});
    paomadengs.Delete(7);
    EXPECT_TRUE(log.Take().empty());
    // Announcement 2 is running, so players are told it is removed before its row is deleted.
    paomadengs.Delete(2);
    EXPECT_EQ(log.Take(), (Lines{Removed(2), Deleted(2)}));
    EXPECT_FALSE(timers_.HaveTimer()) << "both timers went with their announcements";
    // An hour later nothing fires, so neither timer survived its delete.
    Advance(3600);
    EXPECT_TRUE(log.Take().empty());

    // The largest id is given out again.
    paomadengs.Insert(5, "x", At("11:30:00"), At("12:00:00"), 0);
    paomadengs.Insert(5, "y", At("11:30:00"), At("12:00:00"), 0);
    // With ids 1 and 2 held, deleting 2 lets the next insert take 2 again.
    paomadengs.Delete(2);
    paomadengs.Insert(5, "z", At("11:30:00"), At("12:00:00"), 0);
    EXPECT_EQ(paomadengs.GetMap().at(2)->GetText(), "z");
}

TEST_F(PaomadengManagerTest, ARestartReArmsTheRowsAndDeletesTheExpiredSilently) {
    Talvik::SConnection db;
    OpenGameDatabase(db);
    for (const char* row : {"(1,5,'gone','2015-01-01 08:00:00','2015-01-01 09:00:00',1)",
                            "(2,5,'running','2015-01-01 09:00:00','2015-01-01 10:10:00',2)",
                            "(3,0,'waiting','2015-01-01 10:30:00','2015-01-01 11:00:00',3)"}) {
        db.Exec((std::string("insert into PaomadengManager(id,quhao,text,starttime,endtime,"
                             "minute) values") +
                 row)
                    .c_str());
    }
    PaomadengManager paomadengs(&timers_);
    PlayerLog log;
    // Reading the table deletes the expired row 1 without any push and arms timers for the rest:
    // row 2 ends at 10:10 and row 3 starts at 10:30.
    paomadengs.DBRead(&db);
    EXPECT_EQ(log.Take(), Lines{Deleted(1)});
    EXPECT_EQ(Ids(paomadengs), (std::vector<int>{2, 3}));
    const Paomadeng& running = *paomadengs.GetMap().at(2);
    EXPECT_EQ(running.GetStartTime(), SecondsAt(9, 0, 0));
    EXPECT_EQ(running.GetEndTime(), SecondsAt(10, 10, 0));
    EXPECT_EQ(running.GetMinute(), 2);
    EXPECT_EQ(running.GetQuhao(), 5);

    // 600 seconds reach row 2's end; 1200 more reach row 3's start, which is pushed to both
    // players because it is in zone 0.
    Advance(600);
    EXPECT_EQ(log.Take(), (Lines{Removed(2), Deleted(2)}));
    Advance(1200);
    const std::string started = Started(3, "waiting", SecondsAt(11, 0, 0), 3);
    EXPECT_EQ(log.Take(), (Lines{started, started}));
}

TEST_F(PaomadengManagerTest, APlayerGetsEveryStartedAnnouncementOfAnyZone) {
    PaomadengManager paomadengs(&timers_);
    paomadengs.Insert(6, "six", At("09:00:00"), At("11:00:00"), 1);
    paomadengs.Insert(5, "later", At("10:30:00"), At("11:00:00"), 2);
    paomadengs.Insert(5, "five", At("09:30:00"), At("11:00:00"), 3);
    PlayerLog log;
    Talvik::Data request;
    // Only started announcements are sent, from any zone, keyed by their ids 1 and 3; the not yet
    // started row 2 is left out.
    paomadengs.OnMessage(zone5_, PaomadengManager::C_QZ_GET_PAOMADENG_KIND, request);
    const int64_t end = SecondsAt(11, 0, 0);
    EXPECT_EQ(log.Take(), Lines{PlayerLog::Client(8, 1,
                                                  "{[1]=" + Record(1, "six", end, 1) +
                                                      ",[3]=" + Record(3, "five", end, 3) + "}")});
    paomadengs.OnMessage(zone5_, 2, request);
    EXPECT_TRUE(log.Take().empty());
    paomadengs.Delete(1);
    paomadengs.Delete(2);
    paomadengs.Delete(3);
    // Discards the delete lines so the next check sees only the empty list.
    log.Take();
    paomadengs.OnMessage(zone5_, PaomadengManager::C_QZ_GET_PAOMADENG_KIND, request);
    EXPECT_EQ(log.Take(), Lines{PlayerLog::Client(8, 1, "{}")});
}

TEST_F(PaomadengManagerTest, AMergedZoneLosesItsAnnouncementsAndItsPlayersAreTold) {
    PaomadengManager paomadengs(&timers_);
    paomadengs.Insert(5, "running", At("09:00:00"), At("11:00:00"), 0);
    paomadengs.Insert(6, "six", At("09:00:00"), At("11:00:00"), 0);
    paomadengs.Insert(5, "waiting", At("10:30:00"), At("11:00:00"), 0);
    PlayerLog log;
    // Zone 5 merges into 6: the running row 1 is removed from players and deleted, the waiting row
    // 3 is deleted silently, and zone 6's row 2 stays.
    paomadengs.HeQu(5, 6);
    EXPECT_EQ(log.Take(), (Lines{Removed(1), Deleted(1), Deleted(3)}));
    EXPECT_EQ(Ids(paomadengs), std::vector<int>{2});
}

}  // namespace
