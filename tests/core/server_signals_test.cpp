// The server run as a supervisor runs it: its output may go to a reader that leaves, and
// it is stopped with a signal. Either way it stops in order and exits with 0.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "framework/foundation/code_page.h"
#include "support/process_runner.h"
#include "support/work_folder.h"

namespace {

using korvath_test::ChildProcess;
using korvath_test::ProgramPath;
using korvath_test::WorkFolder;

std::string Shown(const char* gbk) {
    return Talvik::AnsiToUtf8(gbk);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// "help" answered means the main loop runs, so the signal handlers are in place.
void WaitUntilServing(ChildProcess& server) {
    server.Write("help\n");
    ASSERT_TRUE(server.WaitForOutput("quit[q]")) << server.Output();
}

TEST(ServerSignalsTest, AServerWhoseOutputReaderLeftKeepsRunningAndEndsOnQuit) {
    WorkFolder folder;
    ChildProcess server(ProgramPath("korvath"), folder.Path());
    WaitUntilServing(server);
    server.CloseOutput();
    // Everything it prints from here meets a pipe without a reader.
    server.Write("help\nnosuchcommand\nquit\n");
    const auto result = server.Wait();
    EXPECT_TRUE(result.ExitedWith(0)) << "signal " << result.Signal();
}

TEST(ServerSignalsTest, EachStopSignalRunsTheStopAndTheServerExitsWithZero) {
    struct Row {
        int signal;
        const char* line;
    };
    const Row rows[] = {{SIGTERM, "收到信号SIGTERM,退出"},
                        {SIGINT, "收到信号SIGINT,退出"},
                        {SIGHUP, "收到信号SIGHUP,退出"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        WorkFolder folder;
        ChildProcess server(ProgramPath("korvath"), folder.Path());
        WaitUntilServing(server);
        server.Signal(row.signal);
        // Its input stays open, as a service's does: only the signal stops it.
        ASSERT_TRUE(server.WaitForOutput(Shown(row.line))) << server.Output();
        const auto result = server.Wait();
        EXPECT_TRUE(result.ExitedWith(0)) << result.output << "signal " << result.Signal();
        EXPECT_NE(folder.Read("Korvath.txt").find(row.line), std::string::npos);
    }
}

TEST(ServerSignalsTest, SignalsDuringTheStopChangeNothing) {
    WorkFolder folder;
    ChildProcess server(ProgramPath("korvath"), folder.Path());
    WaitUntilServing(server);
    server.Signal(SIGTERM);
    // The stop has begun. (Signals sent together could be taken in the kernel's order,
    // lowest number first, before the server runs at all.)
    ASSERT_TRUE(server.WaitForOutput(Shown("收到信号SIGTERM,退出"))) << server.Output();
    // Stop signals keep coming, in every order, until the server's output ends.
    const int again[] = {SIGINT, SIGHUP, SIGTERM};
    int sent = 0;
    for (; sent < 10000 && server.ReadFor(1); ++sent)
        server.Signal(again[sent % 3]);
    const auto result = server.Wait();
    EXPECT_TRUE(result.ExitedWith(0)) << result.output << "signal " << result.Signal();
    EXPECT_EQ(Count(result.output, Shown("收到信号SIGTERM,退出")), 1u) << result.output;
    EXPECT_EQ(Count(result.output, Shown("收到信号")), 1u) << result.output;
}

}  // namespace
