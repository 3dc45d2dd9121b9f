// korvath-local as a newcomer runs it: the server, its stand-in peers and bot players on
// this machine, the bots' lines, the summary, and the game database checked against what
// the server confirmed to the bots.
#include <gtest/gtest.h>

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

}  // namespace
