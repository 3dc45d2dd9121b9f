// korvath-local as a newcomer runs it: the server, its stand-in peers and bot players on
// this machine, the bots' lines, the summary, and the game database checked against what
// the server confirmed to the bots. Then driven hard: "quit" while bots keep making
// changes, and a login storm on two gates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/runtime/db/s_connection.h"
#include "framework/runtime/db/s_recordset.h"
#include "support/process_runner.h"
#include "support/work_folder.h"
#include "tools/bots/gm_client.h"

namespace {

using korvath_test::ProcessOptions;
using korvath_test::ProcessResult;
using korvath_test::ProgramPath;
using korvath_test::RunProcess;
using korvath_test::WorkFolder;

// A count from the game database a run left.
int64_t Count(const std::string& file, const std::string& sql) {
    Talvik::SConnection db;
    db.SetOdbcDriver("SQLite3");
    EXPECT_TRUE(db.OpenSqlServer("", file.c_str(), "sa", "unused", 2));
    int64_t n = -1;
    {
        Talvik::SRecordset found = db.Exec(sql.c_str());
        if (found.NotEnd()) {
            Talvik::Data row = found.GetRowData();
            n = row["n"].ToNumber();
        }
    }
    db.Close();
    return n;
}

// Runs korvath-local with the options in a run folder of the work folder.
ProcessResult RunStack(const WorkFolder& folder, std::vector<std::string> args) {
    args.push_back("--run-dir");
    args.push_back(folder.Path("run"));
    ProcessOptions options;
    options.timeoutSeconds = 300;
    return RunProcess(ProgramPath("korvath-local"), folder.Path(), args, options);
}

// The number printed right after the text; -1 when the text is not in the output.
int64_t NumberAfter(const std::string& output, const std::string& text) {
    const size_t at = output.find(text);
    return at == std::string::npos ? -1
                                   : std::strtoll(output.c_str() + at + text.size(), nullptr, 10);
}

// Occurrences of the text in the output.
size_t Occurrences(const std::string& output, const std::string& text) {
    size_t n = 0;
    for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
        ++n;
    return n;
}

struct StackCase {
    const char* name;
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> lines;  // each must be in the output
    int64_t players;                 // Player rows the run leaves
    int64_t heroes;                  // HeroTable rows the run leaves
    int64_t items;                   // EquipmentTable rows the run leaves
    int64_t fought;                  // Player rows with the campaign's first stage fought once
};

TEST(LocalStackTest, TheBotsPlayAndTheGameDatabaseMatchesTheirLedgers) {
    const StackCase cases[] = {
        {"two bots play the whole script",
         {"--bots", "2"},
         0,
         {"bot 1: new player 1000001001 logged in with key 1000001",
          "bot 2: new player 1000002001 logged in with key 1000002",
          "bot 1: checked in, day 1",
          "bot 2: checked in, day 1",
          "bot 1: material list of category 2: 0 kinds",
          "bot 2: hero ",
          "bot 2: 1000 exp from the console: level 1 -> ",
          "bot 1: free draw: hero ",
          "bot 2: free draw: hero ",
          "bot 1: line-up set: heroes ",
          "bot 2: line-up set: heroes ",
          "bot 1: adventure 1-1 ",
          "bot 2: adventure 1-1 ",
          ", action points ",
          ") given by GM addequipment, worn by hero ",
          "bot 2: item ",
          "bot 1: training of hero ",
          "bot 2: training of hero ",
          " pills from GM addmaterial: ",
          "bot 1: mail ",
          "bot 2: mail ",
          " from GM sendmail taken: silver ",
          "bot 1: ledger: ",
          " heroes 2 items 1 mails 0 stars ",
          "bot 2: stored player 1000002001 level ",
          "] items [",
          "] stages [1-1 stars ",
          " battles 1]",
          ", 0 failed",
          "local: 2 bots, every step and check passed"},
         2,
         4,
         2,
         2},
        {"a zone the game database lacks fails the first login",
         {"--bots", "2", "--zone", "9"},
         1,
         {"bot 1: login FAILED: login: ", "local: 2 bots, FAILED"},
         0,
         0,
         0,
         0},
    };
    for (const StackCase& row : cases) {
        SCOPED_TRACE(row.name);
        WorkFolder folder;
        const std::string run = folder.Path("run");
        std::vector<std::string> args = row.options;
        args.push_back("--run-dir");
        args.push_back(run);
        ProcessOptions options;
        options.timeoutSeconds = 300;
        const ProcessResult result =
            RunProcess(ProgramPath("korvath-local"), folder.Path(), args, options);
        EXPECT_TRUE(result.ExitedWith(row.exitCode)) << result.output;
        for (const std::string& line : row.lines)
            EXPECT_NE(result.output.find(line), std::string::npos) << line << "\n" << result.output;
        EXPECT_EQ(Count(run + "/Korvath.db", "select count(*) as n from Player"), row.players);
        EXPECT_EQ(Count(run + "/Korvath.db", "select count(*) as n from HeroTable"), row.heroes);
        EXPECT_EQ(Count(run + "/Korvath.db", "select count(*) as n from EquipmentTable"),
                  row.items);
        // Won or lost, the battle is counted in the stored stage.
        EXPECT_EQ(Count(run + "/Korvath.db",
                        "select count(*) as n from Player where stage like '{[1]={[1]=\"%,1\"}}'"),
                  row.fought);
        // The GM key and password stay out of what the run prints.
        for (const char* secret : {"web_key", "gm_default_psw"}) {
            const std::string value = korvath_bots::ReadSetting(run, secret);
            ASSERT_FALSE(value.empty()) << secret;
            EXPECT_EQ(result.output.find(value), std::string::npos) << secret << " printed";
        }
    }
}

// Twenty bots keep drawing heroes, checking in and getting gold, items and exp by GM
// requests while "quit" reaches the console; they go on until the server has gone. Every
// statement must have run, and each player's stored row, heroes and items must be what
// the server last confirmed to its bot, no more and no less.
TEST(LocalStackTest, QuitUnderLoadLosesNoChangeTheServerConfirmed) {
    WorkFolder folder;
    const ProcessResult result =
        RunStack(folder, {"--bots", "20", "--play", "churn", "--quit-after", "8"});
    const std::string& output = result.output;
    EXPECT_TRUE(result.ExitedWith(0)) << output;
    for (const char* line :
         {"bot 20: holds 0 heroes and 0 items", "\"quit\" sent with round 9 of changes on its way",
          " statements, 0 failed", "local: 20 bots, every step and check passed"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    EXPECT_EQ(output.find("CHECK FAILED"), std::string::npos) << output;
    // The changes the ledgers hold and the rows stored, counted against each other.
    const std::string ledgers = "local: the ledgers hold ";
    ASSERT_NE(output.find(ledgers), std::string::npos) << output;
    const int64_t heroes = NumberAfter(output, ledgers);
    const int64_t items = NumberAfter(output.substr(output.find(ledgers)), " heroes and ");
    EXPECT_GT(heroes, 0) << output;
    EXPECT_GT(items, 0) << output;
    const std::string db = folder.Path("run/Korvath.db");
    EXPECT_EQ(Count(db, "select count(*) as n from HeroTable"), heroes);
    EXPECT_EQ(Count(db, "select count(*) as n from EquipmentTable"), items);
    EXPECT_EQ(Count(db, "select count(*) as n from Player"), 20);
}

// A hundred bots on two gates, client ids 1 to 50 on each, log in at once: each is
// answered once with the player of its own key, the console counts them all, and gold
// given to each player by the GM web reaches its own bot only.
TEST(LocalStackTest, ALoginStormOnTwoGatesBindsEachBotToItsOwnPlayer) {
    WorkFolder folder;
    const ProcessResult result =
        RunStack(folder, {"--bots", "100", "--gates", "2", "--play", "storm"});
    const std::string& output = result.output;
    EXPECT_TRUE(result.ExitedWith(0)) << output;
    for (const char* line :
         {"registered at 2 gates",
          "bot 1: player 1000001001 logged in once through gate 1 as client 1\n",
          "bot 2: player 1000002001 logged in once through gate 2 as client 1\n",
          "bot 100: player 1000100001 logged in once through gate 2 as client 50\n",
          "storm: 100 bots on 2 gates, 100 players logged in", "local: \"ol\" counts 100 online",
          "storm: each bot got the gold pushed to its own player and no other's",
          "local: 100 bots, every step and check passed"})
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    EXPECT_EQ(Occurrences(output, " logged in once through gate "), 100u) << output;
    EXPECT_EQ(Count(folder.Path("run/Korvath.db"), "select count(*) as n from Player"), 100);
}

}  // namespace
