/*
 * Tests PrintSys, the process-wide printer reached through SSingleton. Print sends a formatted
 * line to the RiZhi log and to the console, and PrintLog sends it to the log only. SASSERT logs
 * and prints the message, prints a second fixed console line, and throws the int 0. The log
 * singleton is opened once per test program in SetUpTestSuite. Each test fixes the Clock so the
 * time suffix on log lines is known, and TearDown restores the real clock. OutputCapture collects
 * what reaches the console and the log while it lives.
 */
#include "framework/foundation/print_sys.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/ri_zhi.h"
#include "framework/foundation/singleton.h"
#include "support/output_capture.h"

namespace {

using Talvik::Clock;
using Talvik::PrintSys;
using Talvik::RiZhi;
using Talvik::SSingleton;

// The process-wide log file, opened once in a temporary folder for this program.
class PrintSysTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The folder is named by process id, so two runs of the test program do not share one log.
        const auto dir = std::filesystem::temp_directory_path() /
                         ("korvath_print_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // Open takes a name without extension; the RiZhi tests show it writes to that name plus
        // ".txt".
        SSingleton<RiZhi>::Instance()->Open((dir / "Korvath").c_str());
    }
    // Every log line ends in a suffix built from this clock value, which makes the expected log
    // text exact.
    void SetUp() override { Clock::SetForTest(1709600822000); }  // 2024-03-05 09:07:02
    void TearDown() override { Clock::ResetForTest(); }

    // Every fixture gets the same PrintSys instance through the singleton.
    PrintSys* print_ = SSingleton<PrintSys>::Instance();
};

TEST_F(PrintSysTest, PrintGoesToTheLogThenTheConsole) {
    korvath_test::OutputCapture capture;
    // The console line carries no suffix, while the log line gets the tab, tab, "--" time suffix
    // and CRLF.
    print_->Print("GameGate::Kill 错误%d", 1);
    EXPECT_EQ(capture.ConsoleLines(), std::vector<std::string>{"GameGate::Kill 错误1"});
    EXPECT_EQ(capture.LogLines(),
              std::vector<std::string>{"GameGate::Kill 错误1\t\t--2024-3-5 9:7:2\r\n"});
}

TEST_F(PrintSysTest, PrintLogSkipsTheConsole) {
    korvath_test::OutputCapture capture;
    print_->PrintLog("only %s", "log");
    EXPECT_TRUE(capture.ConsoleLines().empty());
    EXPECT_EQ(capture.LogLines().size(), 1u);
}

TEST_F(PrintSysTest, AssertionLogsPrintsAndThrows) {
    korvath_test::OutputCapture capture;
    bool after = false;
    try {
        // SASSERT throws the int 0, so the next line never runs and after stays false.
        print_->SASSERT("SSerialize::ToBinary_Helper 超出范围");
        after = true;
    } catch (int value) {
        EXPECT_EQ(value, 0);
    }
    EXPECT_FALSE(after);
    // The console gets the message and then a fixed second line, while the log gets only the
    // message.
    EXPECT_EQ(capture.ConsoleLines(),
              (std::vector<std::string>{"SSerialize::ToBinary_Helper 超出范围", "SASSERT中断"}));
    EXPECT_EQ(
        capture.LogLines(),
        std::vector<std::string>{"SSerialize::ToBinary_Helper 超出范围\t\t--2024-3-5 9:7:2\r\n"});
}

TEST_F(PrintSysTest, LongMessagesAreFormattedWhole) {
    korvath_test::OutputCapture capture;
    const std::string big(100000, 'x');
    // A 100000-character argument must come out whole, so formatting does not cut at a fixed
    // buffer size.
    print_->Print("%s!", big.c_str());
    ASSERT_EQ(capture.ConsoleLines().size(), 1u);
    EXPECT_EQ(capture.ConsoleLines()[0], big + "!");
}

// Four threads print 200 lines each, 800 in all. Each line must start with "thread " and contain "
// payload", so no two threads' text mix within one line.
TEST_F(PrintSysTest, ThreadsPrintWholeLines) {
    korvath_test::OutputCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            for (int i = 0; i < 200; ++i)
                print_->Print("thread %d line %d %s", t, i, "payload");
        });
    }
    for (auto& th : threads)
        th.join();
    const auto lines = capture.ConsoleLines();
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) {
        // rfind with position 0 only matches at the start, so it tests for a prefix.
        EXPECT_EQ(line.rfind("thread ", 0), 0u);
        EXPECT_NE(line.find(" payload"), std::string::npos);
    }
    // The log also has to receive all 800 lines.
    EXPECT_EQ(capture.LogLines().size(), 800u);
}

}  // namespace
