#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "peers/peer_fixture.h"
#include "support/data_text.h"

namespace {

using korvath_test::ChildProcess;
using korvath_test::PeerSocket;
using korvath_test::ProcessResult;
using korvath_test::WorkFolder;

TEST(ChildProcessTest, LinesWrittenAreAnsweredAndMatchedInOrder) {
    WorkFolder folder;
    ChildProcess child;
    ASSERT_TRUE(child.Start("/bin/cat", folder.Path()));
    ASSERT_TRUE(child.WriteLine("first line"));
    ASSERT_TRUE(child.WriteLine("second line"));
    std::string line;
    // "second" is found inside the line "second line", and the whole line is handed back.
    EXPECT_TRUE(child.WaitForLine("second", 20, &line));
    EXPECT_EQ(line, "second line");
    // Lines already passed are not matched again.
    EXPECT_FALSE(child.WaitForLine("first", 1));
    child.CloseInput();
    const ProcessResult result = child.Wait();
    EXPECT_TRUE(result.ExitedWith(0));
    // output holds everything the child wrote, including lines already consumed by WaitForLine.
    EXPECT_EQ(result.output, "first line\nsecond line\n");
}

TEST(ChildProcessTest, AWaitEndsWhenTheOutputEndsOrTheTimeIsUp) {
    WorkFolder folder;
    ChildProcess child;
    ASSERT_TRUE(child.Start("/bin/sh", folder.Path(), {"-c", "printf 'no line end'; exit 3"}));
    // The last text has no newline, yet it still matches once the output ends.
    EXPECT_TRUE(child.WaitForLine("line end"));
    EXPECT_FALSE(child.WaitForLine("anything", 20));
    EXPECT_TRUE(child.Wait().ExitedWith(3));

    ChildProcess sleeper;
    ASSERT_TRUE(sleeper.Start("/bin/sleep", folder.Path(), {"30"}));
    EXPECT_FALSE(sleeper.WaitForLine("never", 1));
    // The sleeper outlives the limit, so Wait sets timedOut and the child ends by SIGKILL.
    const ProcessResult result = sleeper.Wait(1);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.Signal(), SIGKILL);
}

// The stand-in programs of a local stack: each says where it listens, serves, and ends
// cleanly on SIGTERM.
TEST(ChildProcessTest, TheStandInProgramsServeAndStopOnSigterm) {
    WorkFolder folder;
    // The database path becomes korvath_logic_db's argument after the port.
    const std::string database = korvath_test::FreshDatabase(folder, "Korvath.db");
    struct Row {
        const char* program;
        std::vector<std::string> extra;
        const char* ready;
    };
    const Row rows[] = {
        {"korvath_logic_db", {database}, "LogicDB stand-in on 127.0.0.1:"},
        {"korvath_log_server",
         {korvath_test::FreshDatabase(folder, "KorvathLog.db")},
         "LogServer stand-in on 127.0.0.1:"},
        {"korvath_account_server", {}, "AccountServer stand-in on 127.0.0.1:"},
        {"korvath_gate", {}, "Gate stand-in on 127.0.0.1:"},
        {"korvath_alert_sink", {}, "Alert sink on 127.0.0.1:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.program);
        const int port = korvath_test::FreePort();
        // Every program takes the port first, then the extra arguments from its row.
        std::vector<std::string> args = {std::to_string(port)};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        ChildProcess child;
        ASSERT_TRUE(child.Start(
            korvath_test::ProgramPath((std::string("tools/peers/") + row.program).c_str()),
            folder.Path(), args));
        // The ready line ends with the port, so this also checks that the program listens where it
        // was told.
        ASSERT_TRUE(child.WaitForLine(row.ready + std::to_string(port)));
        PeerSocket link = PeerSocket::Connect(port);
        EXPECT_TRUE(link.Valid());
        child.Signal(SIGTERM);
        // A clean stop means exit status 0 after SIGTERM, not death by the signal.
        EXPECT_TRUE(child.Wait().ExitedWith(0));
    }
}

TEST(ChildProcessTest, TheAccountProgramAnswersALogin) {
    WorkFolder folder;
    const int port = korvath_test::FreePort();
    ChildProcess child;
    ASSERT_TRUE(child.Start(korvath_test::ProgramPath("tools/peers/korvath_account_server"),
                            folder.Path(), {std::to_string(port)}));
    ASSERT_TRUE(child.WaitForLine("127.0.0.1:" + std::to_string(port)));
    PeerSocket link = PeerSocket::Connect(port);
    Talvik::Data check;
    check["key"] = "12";
    check["yuanshiquhao"] = 1;
    check["socketid"] = 3;
    uint32_t id = 0;
    Talvik::Data answer;
    ASSERT_TRUE(korvath_test::Ask(link, 0, check, &id, &answer));
    EXPECT_EQ(korvath_test::DataText(answer),
              "{socketid=3,code=0,accountid=12,yuanshiquhao=1,accounttype=1}");
}

TEST(ChildProcessTest, AProgramWithoutItsArgumentsSaysHowToCallIt) {
    WorkFolder folder;
    ChildProcess child;
    // Only the port is given, so the program prints its usage line and exits with status 2.
    ASSERT_TRUE(child.Start(korvath_test::ProgramPath("tools/peers/korvath_logic_db"),
                            folder.Path(), {"0"}));
    EXPECT_TRUE(child.WaitForLine("usage: korvath_logic_db <port> <game database file>"));
    EXPECT_TRUE(child.Wait().ExitedWith(2));
}

}  // namespace
