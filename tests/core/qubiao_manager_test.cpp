/*
 * Checks the zone table's manager by what each call returns, prints, queues as SQL and tells the
 * gates. The process-wide DBInterface's statement backlog collects the SQL the manager would send,
 * and Sent() drains it in order. A broadcast hook turns each gate message into text in frames_,
 * and OutputCapture holds the console lines. The merge tests also read the shared Events() log,
 * where the test game's managers write one line for each HeQu they are told of. The load tests
 * fill an in-memory SQLite QuBiao table and read it through the same manager, then check that
 * loaded zones behave like added ones.
 */
#include "game/core/zone/qubiao_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/test_logics.h"
#include "framework/foundation/data.h"
#include "framework/foundation/serialize.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/s_connection.h"
#include "game/core/peers/db_interface.h"
#include "support/output_capture.h"

namespace {

using korvath_test::Events;
using Strings = std::vector<std::string>;

// The zone table on the process's DBInterface, whose logic database link is never up
// here: every statement, the players' merge statements included, waits in its backlog in
// the order it was made, and Sent() takes them out. The gate messages are recorded as
// "<type> <Data>".
class QubiaoManagerTest : public ::testing::Test {
  protected:
    // The backlog outlives each test, so its limit is reset and whatever earlier tests left in it
    // is drained before anything is compared; otherwise the first Sent() here would also return
    // another test's statements.
    void SetUp() override {
        Db()->Backlog().SetLimit(StatementBacklog::kDefaultLimitBytes);
        Db()->Backlog().TakeAll();
        // A recorded message is its type, a space and the serialized Data, e.g. "6
        // {["quhao"]=5,["xianshibiaozhi"]=3}" for a flag change, so whole messages compare as
        // strings.
        zones_.SetGateBroadcast([this](int type, Talvik::Data& data) {
            frames_.push_back(std::to_string(type) + " " + Talvik::SSerialize::ToString(data));
        });
    }

    static DBInterface* Db() { return Talvik::SSingleton<DBInterface>::Instance(); }

    // Taking the entries empties the backlog, so a second call right after returns an empty list.
    // Every entry must carry the QZ_DB_SQL id, and each becomes its SQL text in the order it was
    // queued.
    static Strings Sent() {
        Strings out;
        for (const StatementBacklog::Entry& entry : Db()->Backlog().TakeAll()) {
            EXPECT_EQ(entry.id, DBInterface::QZ_DB_SQL);
            out.push_back(BacklogEntryText(entry));
        }
        return out;
    }

    // Main zones with the numbers given, named "z<number>", flag 0; nothing recorded.
    void MakeZones(std::initializer_list<int> numbers) {
        for (int number : numbers) {
            ASSERT_EQ(zones_.AddQu(number, "z" + std::to_string(number), 0), 0);
        }
        // Drops the setup's inserts, gate messages and events, so each test sees only what its own
        // calls produce.
        Sent();
        frames_.clear();
        Events().clear();
    }

    // Each zone's current number, ascending by its own.
    std::vector<std::pair<int, int>> CurrentNumbers() const {
        std::vector<std::pair<int, int>> out;
        // GetMap is keyed by the zone's original number, and quhao is the number it answers to
        // now: a zone never merged holds both equal, as {9, 9}, while after merging 2 into 5 zone
        // 2 reads {2, 5}.
        for (const auto& [number, qu] : zones_.GetMap()) {
            out.emplace_back(number, qu.quhao);
        }
        return out;
    }

    korvath_test::TestGame game_;
    QubiaoManager zones_;
    Strings frames_;
};

// The insert sets the original and the current number to the same value. The name is passed
// already quoted so a row can show its escaping: O'Neil is expected as 'O''Neil'.
std::string Insert(int quhao, const std::string& quotedName, int flag) {
    return "insert into QuBiao(yuanshiquhao,name,xianshibiaozhi,quhao) values(" +
           std::to_string(quhao) + "," + quotedName + "," + std::to_string(flag) + "," +
           std::to_string(quhao) + ")";
}

TEST_F(QubiaoManagerTest, AddQuResultsStatementsAndGateMessages) {
    // 50 bytes is the longest name accepted: the row with one byte more is refused with result 1
    // and prints nothing.
    const std::string fifty(50, 'n');
    struct Row {
        const char* name;
        int quhao;
        std::string zoneName;
        int flag;
        int result;
        Strings printed;
        Strings sent;
        Strings frames;
    } rows[] = {
        {"a new zone",
         7,
         "z7",
         1,
         0,
         {},
         {Insert(7, "'z7'", 1)},
         {R"(5 {["quhao"]=7,["name"]="z7",["xianshibiaozhi"]=1})"}},
        {"a GBK name",
         7,
         "\xD2\xBB\xC7\xF8",
         2,
         0,
         {},
         {Insert(7, "'\xD2\xBB\xC7\xF8'", 2)},
         {"5 {[\"quhao\"]=7,[\"name\"]=\"\xD2\xBB\xC7\xF8\",[\"xianshibiaozhi\"]=2}"}},
        {"a name of 50 bytes",
         7,
         fifty,
         0,
         0,
         {},
         {Insert(7, "'" + fifty + "'", 0)},
         {"5 {[\"quhao\"]=7,[\"name\"]=\"" + fifty + "\",[\"xianshibiaozhi\"]=0}"}},
        {"a name holding ' is stored intact",
         7,
         "O'Neil",
         0,
         0,
         {},
         {Insert(7, "'O''Neil'", 0)},
         {R"(5 {["quhao"]=7,["name"]="O'Neil",["xianshibiaozhi"]=0})"}},
        {"the lowest zone",
         1,
         "z1",
         0,
         0,
         {},
         {Insert(1, "'z1'", 0)},
         {R"(5 {["quhao"]=1,["name"]="z1",["xianshibiaozhi"]=0})"}},
        {"the highest zone",
         999,
         "z999",
         0,
         0,
         {},
         {Insert(999, "'z999'", 0)},
         {R"(5 {["quhao"]=999,["name"]="z999",["xianshibiaozhi"]=0})"}},
        {"a name of 51 bytes", 7, fifty + "n", 0, 1, {}, {}, {}},
        {"an empty name", 7, "", 0, 1, {}, {}, {}},
        {"a name that is not GBK", 7, "ab\xFF\x20", 0, 1, {}, {}, {}},
        {"a name holding \"", 7, "a\"b", 0, 1, {}, {}, {}},
        {"the number taken",
         5,
         "new",
         0,
         2,
         {"QubiaoManager::AddQu 错误1,增加新区,区号重复,5"},
         {},
         {}},
        {"the name taken",
         7,
         "z5",
         0,
         3,
         {"QubiaoManager::AddQu 错误2,增加新区,名字重复,z5"},
         {},
         {}},
        {"the number taken and a lower zone's name, met first",
         5,
         "z2",
         0,
         3,
         {"QubiaoManager::AddQu 错误2,增加新区,名字重复,z2"},
         {},
         {}},
        {"the number taken and a higher zone's name",
         2,
         "z5",
         0,
         2,
         {"QubiaoManager::AddQu 错误1,增加新区,区号重复,2"},
         {},
         {}},
        {"zone 0",
         0,
         "z0",
         0,
         1,
         {"QubiaoManager::AddQu 错误3,增加新区,区号超出范围(1-999),0"},
         {},
         {}},
        {"zone 1000",
         1000,
         "z1000",
         0,
         1,
         {"QubiaoManager::AddQu 错误3,增加新区,区号超出范围(1-999),1000"},
         {},
         {}},
        {"a negative zone",
         -5,
         "zm",
         0,
         1,
         {"QubiaoManager::AddQu 错误3,增加新区,区号超出范围(1-999),-5"},
         {},
         {}},
    };
    // Results: 0 accepted; 1 for a bad name or a number outside 1-999, where only the number cases
    // print a line; 2 for a taken number; 3 for a taken name. With both taken, the zone met first
    // decides: number 5 with name "z2" meets zone 2's name first and gives 3, while number 2 with
    // name "z5" meets zone 2's number first and gives 2.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new manager for each row, so the zone one row adds cannot clash with the next row; its
        // hook still writes into the fixture's frames_.
        QubiaoManager zones;
        zones.SetGateBroadcast([this](int type, Talvik::Data& data) {
            frames_.push_back(std::to_string(type) + " " + Talvik::SSerialize::ToString(data));
        });
        // Zones 2 and 5 exist before each row so the taken-number and taken-name rows have
        // something to clash with; their statements and messages are drained before the row runs.
        ASSERT_EQ(zones.AddQu(2, "z2", 0), 0);
        ASSERT_EQ(zones.AddQu(5, "z5", 0), 0);
        Sent();
        frames_.clear();

        korvath_test::OutputCapture capture;
        EXPECT_EQ(zones.AddQu(row.quhao, row.zoneName, row.flag), row.result);
        EXPECT_EQ(capture.ConsoleLines(), row.printed);
        EXPECT_EQ(Sent(), row.sent);
        EXPECT_EQ(frames_, row.frames);
        // A refused add leaves only the two setup zones; an accepted one makes three and is a main
        // zone under its own name.
        EXPECT_EQ(zones.GetMap().size(), row.result == 0 ? 3u : 2u);
        if (row.result == 0) {
            EXPECT_TRUE(zones.IsMainQu(row.quhao));
            EXPECT_EQ(zones.GetName(row.quhao), row.zoneName);
        }
    }
}

TEST_F(QubiaoManagerTest, OnlyAChangedDisplayFlagIsSavedAndTold) {
    MakeZones({2, 5});
    // Zone 5 already has flag 0 and zone 8 does not exist, so neither call queues SQL or sends a
    // message.
    zones_.SetXianShiBiaoZhi(5, 0);
    zones_.SetXianShiBiaoZhi(8, 1);
    EXPECT_TRUE(Sent().empty()) << "an unchanged flag and an absent zone send nothing";
    EXPECT_TRUE(frames_.empty());

    // A real change queues one update keyed by the original number and sends a type-6 message
    // holding the zone and its new flag.
    zones_.SetXianShiBiaoZhi(5, 3);
    EXPECT_EQ(Sent(), Strings{"update QuBiao set xianshibiaozhi=3 where yuanshiquhao=5"});
    EXPECT_EQ(frames_, Strings{R"(6 {["quhao"]=5,["xianshibiaozhi"]=3})"});
    EXPECT_EQ(zones_.GetQu(5)->xianshibiaozhi, 3);

    // Setting the same value again does nothing: no SQL, and frames_ still holds only the one
    // earlier message.
    zones_.SetXianShiBiaoZhi(5, 3);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(frames_.size(), 1u);
}

TEST_F(QubiaoManagerTest, MergesFollowTheChainAndAMergedZoneCannotMergeAgain) {
    MakeZones({2, 5, 7, 9});

    // Merging 2 into 5 rewrites the zone's row and then moves the players whose quhao was 2; each
    // game manager is told in its number order, g3 before g9.
    EXPECT_EQ(zones_.HeQu(2, 5), 0);
    EXPECT_EQ(Sent(), (Strings{"update QuBiao set quhao=5 where yuanshiquhao=2",
                               "update Player set quhao=5 where quhao=2"}));
    EXPECT_EQ(Events(), (Strings{"g3.HeQu 2 5", "g9.HeQu 2 5"}));
    Events().clear();

    // Zone 2 was merged into 5 before: it follows 5 into 7.
    EXPECT_EQ(zones_.HeQu(5, 7), 0);
    // Every zone already merged into the source follows it, before the source itself: zone 2 is
    // rewritten first, then zone 5, each zone's row followed by its players' update, and the
    // managers hear 2 7 before 5 7.
    EXPECT_EQ(Sent(), (Strings{"update QuBiao set quhao=7 where yuanshiquhao=2",
                               "update Player set quhao=7 where quhao=2",
                               "update QuBiao set quhao=7 where yuanshiquhao=5",
                               "update Player set quhao=7 where quhao=5"}));
    EXPECT_EQ(Events(), (Strings{"g3.HeQu 2 7", "g9.HeQu 2 7", "g3.HeQu 5 7", "g9.HeQu 5 7"}));
    Events().clear();
    EXPECT_EQ(CurrentNumbers(), (std::vector<std::pair<int, int>>{{2, 7}, {5, 7}, {7, 7}, {9, 9}}));
    // Only numbers that are still main zones are listed: 2 and 5 now answer to 7, which leaves 7
    // and 9.
    EXPECT_EQ(zones_.GetAllQu(), (std::set<int>{7, 9}));

    korvath_test::OutputCapture capture;
    // Zone 2 is no longer a main zone, so merging it again is refused with result 2 and the table
    // stays as it was.
    EXPECT_EQ(zones_.HeQu(2, 9), 2);
    EXPECT_EQ(capture.ConsoleLines(), Strings{"QubiaoManager::HeQu 错误2"});
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(frames_.empty()) << "the gates are not told of merges";
    EXPECT_EQ(CurrentNumbers(), (std::vector<std::pair<int, int>>{{2, 7}, {5, 7}, {7, 7}, {9, 9}}));
}

TEST_F(QubiaoManagerTest, RefusedMergesChangeNothing) {
    MakeZones({2, 5, 7});
    // Zone 2 is merged into 5 first, so the rows can name a merged zone as either end.
    ASSERT_EQ(zones_.HeQu(2, 5), 0);
    Sent();
    Events().clear();
    struct Row {
        const char* name;
        int from;
        int to;
        int result;
        const char* printed;
    } rows[] = {
        {"from does not exist", 3, 7, 1, "QubiaoManager::HeQu 错误1"},
        {"to does not exist", 7, 3, 1, "QubiaoManager::HeQu 错误1"},
        {"existence is tested before the main zone", 2, 3, 1, "QubiaoManager::HeQu 错误1"},
        {"into a merged zone", 7, 2, 2, "QubiaoManager::HeQu 错误2"},
        {"a zone into itself", 7, 7, 2, "QubiaoManager::HeQu 错误3,不能合并到自身,7"},
    };
    // Existence is checked before main-zone status: from 2 (merged) to 3 (missing) gives 1, not 2.
    // A merged target gives 2, and a zone into itself also gives 2 but prints its own line.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        korvath_test::OutputCapture capture;
        EXPECT_EQ(zones_.HeQu(row.from, row.to), row.result);
        EXPECT_EQ(capture.ConsoleLines(), Strings{row.printed});
        EXPECT_TRUE(Sent().empty());
        EXPECT_TRUE(Events().empty()) << "no manager moved anything";
        // After every refusal the table still holds the state left by the single merge of 2 into
        // 5.
        EXPECT_EQ(CurrentNumbers(), (std::vector<std::pair<int, int>>{{2, 5}, {5, 5}, {7, 7}}));
    }
}

class QubiaoManagerLoadTest : public QubiaoManagerTest {
  protected:
    void SetUp() override {
        QubiaoManagerTest::SetUp();
        connection_.SetOdbcDriver("SQLite3");
        // An in-memory SQLite database reached through the ODBC driver; the table is created empty
        // with the four columns in the order the insert rows below fill them.
        ASSERT_TRUE(connection_.OpenSqlServer("", ":memory:", "sa", "unused", 2));
        connection_.Exec(
            "create table QuBiao(yuanshiquhao int not null, name varchar(64) not null default "
            "'', xianshibiaozhi int not null default 0, quhao int not null default 0)");
    }

    Talvik::SConnection connection_;
};

TEST_F(QubiaoManagerLoadTest, RowsLoadBesideWhatIsHeldAndOutOfRangeZonesAreSkipped) {
    // Zone 9 is added first to show that Load puts rows beside what is held instead of replacing
    // it.
    MakeZones({9});
    // Each row is (original number, name, display flag, current number); 0, 1000 and -2 lie
    // outside 1-999, and zone 3 is stored already merged into 1.
    for (const char* row : {"(1,'one',1,1)", "(0,'zero',1,0)", "(3,'three',0,1)",
                            "(1000,'big',1,1000)", "(-2,'minus',0,-2)", "(4,'four',2,4)"}) {
        connection_.Exec((std::string("insert into QuBiao values") + row).c_str());
    }
    korvath_test::OutputCapture capture;
    zones_.Load(&connection_);
    // One line for each skipped zone, in the order the rows were inserted.
    EXPECT_EQ(capture.ConsoleLines(),
              (Strings{"QubiaoManager::Load 跳过区号超出范围(1-999)的区,0",
                       "QubiaoManager::Load 跳过区号超出范围(1-999)的区,1000",
                       "QubiaoManager::Load 跳过区号超出范围(1-999)的区,-2"}));
    // Loading queues no SQL and tells the gates nothing.
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(frames_.empty());
    // Loaded rows keep their stored current number, so zone 3 answers to 1 and is not a main zone.
    EXPECT_EQ(CurrentNumbers(), (std::vector<std::pair<int, int>>{{1, 1}, {3, 1}, {4, 4}, {9, 9}}));
    EXPECT_EQ(zones_.GetName(3), "three");
    EXPECT_EQ(zones_.GetQu(4)->xianshibiaozhi, 2);
    EXPECT_TRUE(zones_.IsMainQu(1));
    EXPECT_FALSE(zones_.IsMainQu(3));
    // A skipped number is absent: its name is empty and its lookup gives a null pointer.
    EXPECT_EQ(zones_.GetName(0), "");
    EXPECT_EQ(zones_.GetQu(1000), nullptr);

    // What was loaded is held as if it had been added here.
    capture.ConsoleLines();
    // The loaded name "four" counts as taken (result 3), and zone 3, loaded merged, cannot be
    // merged again (result 2).
    EXPECT_EQ(zones_.AddQu(5, "four", 0), 3);
    EXPECT_EQ(zones_.HeQu(3, 4), 2) << "zone 3 was stored merged into 1";
}

}  // namespace
