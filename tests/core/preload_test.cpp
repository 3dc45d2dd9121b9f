/*
 * Checks Preload against an in-memory SQLite database. It takes the players with the latest login
 * times up to a count, adds any extra ids asked for, and reads each listed table's rows into the
 * player's Data under that table's module number. Each player is then handed to a sink, and four
 * numbered steps of progress are printed to the console. The tests compare both those console
 * lines and what reached the sink. The last test uses the server's own sink, AddPreloadedPlayer,
 * with the shared PlayerManager registry.
 */
#include "game/core/preload.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/clock.h"
#include "framework/foundation/data.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "game/core/player/player.h"
#include "game/core/player/player_manager.h"
#include "support/output_capture.h"

namespace {

using Talvik::Data;

// Players 1..30 logged in at increasing times, so the latest 25 are 6..30; heroes for
// players 3, 5 and 30, a mail for 30, nothing in the other two tables.
class PreloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The step lines show seconds taken: the clock stands still.
        Talvik::Clock::SetForTest(1420077600000);
        // The database lives in memory, so each test's SetUp starts from an empty one.
        db_.SetOdbcDriver("SQLite3");
        ASSERT_TRUE(db_.OpenSqlServer("", ":memory:", "sa", "unused", 2));
        db_.Exec(
            "create table Player(playerid bigint not null, name varchar(32) not null default '', "
            "logintime datetime not null default '2000-01-01 00:00:00', quhao int not null "
            "default 1)");
        for (const char* table : {"HeroTable", "EquipmentTable", "SkillTable", "Mail"}) {
            db_.Exec((std::string("create table ") + table +
                      "(playerid bigint not null, id int not null, tempid int not null default 0)")
                         .c_str());
        }
        // Player n logs in at minute n, so a higher id is a later login and the latest 25 of the
        // 30 are ids 6 to 30.
        for (int id = 1; id <= 30; ++id) {
            char sql[200];
            std::snprintf(sql, sizeof sql,
                          "insert into Player values(%d, 'p%d', '2015-01-01 10:%02d:00', 1)", id,
                          id, id);
            db_.Exec(sql);
        }
        db_.Exec("insert into HeroTable values(30, 1, 1001)");
        db_.Exec("insert into HeroTable values(5, 1, 1002)");
        db_.Exec("insert into HeroTable values(30, 2, 1003)");
        db_.Exec("insert into HeroTable values(3, 1, 1004)");
        db_.Exec("insert into Mail values(30, 1, 0)");
        // Maps each module number to a table name. Loaded rows are keyed under these numbers, so
        // HeroTable rows appear under 5 and Mail rows under 15.
        tables_[5] = "HeroTable";
        tables_[6] = "EquipmentTable";
        tables_[7] = "SkillTable";
        tables_[15] = "Mail";
    }

    void TearDown() override { Talvik::Clock::ResetForTest(); }

    // Gathers each player's loaded Data by id; this sink always returns true.
    std::map<int64_t, Data> Run(int64_t count, std::set<int64_t> extra = {}) {
        std::map<int64_t, Data> made;
        Preload(&db_, count, std::move(extra), tables_, [&](int64_t id, Data& loaded) {
            made[id] = loaded;
            return true;
        });
        return made;
    }

    Talvik::SConnection db_;
    Data tables_;
};

std::vector<std::string> LinesStarting(const std::vector<std::string>& lines,
                                       const std::string& start) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        // rfind from position 0 can only match at the start, so this is a prefix test.
        if (line.rfind(start, 0) == 0) {
            out.push_back(line);
        }
    }
    return out;
}

// With 25 players the interval is 3: a line at 3, 6, ... 24, then the final one.
TEST_F(PreloadTest, TwentyFivePlayersPrintEveryThirdAndTheEnd) {
    korvath_test::OutputCapture capture;
    const auto made = Run(25);
    EXPECT_EQ(made.size(), 25u);
    EXPECT_EQ(made.begin()->first, 6) << "the 25 latest logins";
    const auto lines = capture.ConsoleLines();
    std::vector<std::string> expected;
    char line[100];
    // 25 players at an interval of 3 give 8 lines at 3, 6, ... 24, numbered 1 to 8 of 10. The
    // closing 10/10 line then reports the full 25.
    for (int i = 1; i <= 8; ++i) {
        std::snprintf(line, sizeof line, "步骤1/4     进度%d/10    加载了%d人", i, i * 3);
        expected.push_back(line);
    }
    expected.push_back("步骤1/4     进度10/10   加载了25人");
    EXPECT_EQ(LinesStarting(lines, "步骤1/4"), expected);
    // Step 4 must print exactly the step 1 lines with only the step label changed.
    for (std::string& text : expected) {
        text.replace(text.find("1/4"), 3, "4/4");
    }
    EXPECT_EQ(LinesStarting(lines, "步骤4/4"), expected);
    // Step 3 prints one line per table in tables_, four here, each showing 0 seconds because the
    // clock is held.
    const auto tableLines = LinesStarting(lines, "步骤3/4");
    ASSERT_EQ(tableLines.size(), 4u);
    EXPECT_EQ(tableLines[0], "步骤3/4     进度1/4     用时0秒        HeroTable");
    EXPECT_EQ(tableLines[3], "步骤3/4     进度4/4     用时0秒        Mail");
    EXPECT_TRUE(LinesStarting(lines, "步骤2/4").empty()) << "no manager asked for players";
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[1], "预加载-------------------------------------------------");
    EXPECT_NE(capture.ConsoleText().find("完毕---------------------------------------------------"),
              std::string::npos);
}

TEST_F(PreloadTest, RowsReachTheirOwnPlayersOnly) {
    // Id 3 is older than the latest 25 but is asked for, so it is loaded too, while 999 has no
    // Player row. That makes 25 + 1 = 26 players; id 5, neither recent nor asked for, is absent.
    auto made = Run(25, {3, 999});
    ASSERT_EQ(made.count(30), 1u);
    Data& latest = made[30];
    EXPECT_EQ(latest["player"]["name"].ToString(), "p30");
    // A table's rows are keyed by their id column: player 30's heroes 1 and 2 carry tempid 1001
    // and 1003, and player 5's hero is not mixed in.
    ASSERT_EQ(latest[5].GetNum(), 2);
    EXPECT_EQ(latest[5][1]["tempid"].ToNumber(), 1001);
    EXPECT_EQ(latest[5][2]["tempid"].ToNumber(), 1003);
    EXPECT_EQ(latest[15].GetNum(), 1);
    EXPECT_FALSE(latest.HaveKey(6)) << "a table without rows has no key";
    EXPECT_FALSE(latest.HaveKey(7));
    ASSERT_EQ(made.count(3), 1u) << "a player a manager needs comes by its own query";
    EXPECT_EQ(made[3][5][1]["tempid"].ToNumber(), 1004);
    EXPECT_EQ(made.count(5), 0u) << "too old, and nobody asked";
    EXPECT_EQ(made.count(999), 0u);
    EXPECT_EQ(made.size(), 26u);
}

TEST_F(PreloadTest, AnIdWithoutAPlayerRowIsSkippedWithALine) {
    korvath_test::OutputCapture capture;
    // Two recent players plus 999, which has no row: only two reach the sink, and the console
    // names 999.
    const auto made = Run(2, {999});
    EXPECT_EQ(made.size(), 2u);
    EXPECT_NE(capture.ConsoleText().find("999"), std::string::npos);
    EXPECT_EQ(LinesStarting(capture.ConsoleLines(), "步骤2/4").size(), 1u)
        << "the skipped id still counts as done";
}

TEST_F(PreloadTest, NothingOrANegativeCountLoadsAndPrintsNothing) {
    struct Row {
        const char* name;
        int64_t count;
    } rows[] = {{"zero", 0}, {"negative", -5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        korvath_test::OutputCapture capture;
        EXPECT_TRUE(Run(row.count).empty());
        EXPECT_TRUE(capture.ConsoleLines().empty());
    }
}

TEST_F(PreloadTest, ACountPastTheRowsTakesEveryPlayer) {
    korvath_test::OutputCapture capture;
    // A count of 100 exceeds the 30 rows, so every player is loaded and the final line reports 30.
    EXPECT_EQ(Run(100).size(), 30u);
    EXPECT_EQ(LinesStarting(capture.ConsoleLines(), "步骤1/4").back(),
              "步骤1/4     进度10/10   加载了30人");
}

// The server's sink keeps every player it can read and skips one whose stored value does
// not read back: its module's line names it, it is not in the registry, and the count of
// players made leaves it out, wherever it comes.
TEST_F(PreloadTest, APlayerWhoseStoredValueDoesNotReadBackIsSkippedAndNotCounted) {
    static const korvath_test::FragileLogicLists lists;
    korvath_test::TestGame game(&lists);
    PlayerManager* players = Talvik::SSingleton<PlayerManager>::Instance();
    // Ids of their own (the registry keeps players for good), the two latest logins.
    struct Row {
        const char* name;
        int64_t kept;
        int64_t broken;
        std::vector<std::string> progress;
    } rows[] = {
        {"the last one dropped",
         9100001,
         9100002,
         {"步骤4/4     进度1/10    加载了1人", "步骤4/4     进度10/10   加载了1人"}},
        {"the first one dropped", 9100004, 9100003, {"步骤4/4     进度10/10   加载了1人"}},
    };
    // minute keeps counting across rows, so each pair is later than every earlier login. With a
    // count of 2, the two loaded are the pair just inserted, and the kept one is always a minute
    // older.
    int minute = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const auto& [id, name] :
             {std::pair{row.kept, "kept"}, std::pair{row.broken, "broken"}}) {
            char sql[200];
            std::snprintf(sql, sizeof sql,
                          "insert into Player values(%lld, '%s', '2015-01-01 11:%02d:00', 1)",
                          static_cast<long long>(id), name, ++minute);
            db_.Exec(sql);
        }
        // The registry is a singleton that still holds earlier rows' players, so growth is
        // measured from here and must be exactly one.
        const size_t before = players->GetAllPlayers().size();
        korvath_test::OutputCapture capture;
        Preload(&db_, 2, {}, tables_, AddPreloadedPlayer);
        EXPECT_NE(players->GetPlayer(row.kept), nullptr);
        EXPECT_EQ(players->GetPlayer(row.broken), nullptr);
        EXPECT_EQ(players->GetAllPlayers().size(), before + 1);
        const std::string line = "玩家数据无法读取,playerid=" + std::to_string(row.broken) +
                                 ",table=Player,row=" + std::to_string(row.broken) +
                                 ",column=fragile";
        EXPECT_EQ(LinesStarting(capture.ConsoleLines(), "玩家数据无法读取"),
                  std::vector<std::string>{line});
        // The step 4 lines depend on which of the two players comes first, though each row ends
        // with 1 player counted.
        EXPECT_EQ(LinesStarting(capture.ConsoleLines(), "步骤4/4"), row.progress);
    }
}

}  // namespace
