/*
 * Checks the stop-signal installer through a stop function that only counts calls and keeps the
 * last signal. The first of SIGTERM, SIGINT or SIGHUP calls the stop function once with that
 * signal, and every later stop signal is ignored. SIGPIPE is ignored, so a write to a pipe with no
 * reader fails with EPIPE instead of stopping. RemoveStopSignalsForTest puts back the actions that
 * were there before. The fixture clears both atomics and installs before each test and removes
 * after it, so each test starts from a fresh install; the table test removes and installs again
 * for each row.
 */
#include "framework/platform/stop_signals.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace {

using Talvik::platform::InstallStopSignals;
using Talvik::platform::RemoveStopSignalsForTest;

// Written by the stop function inside the handler: lock-free only.
std::atomic<int> g_calls{0};
std::atomic<int> g_signal{0};

// Counting calls, not just flagging one, lets the tests see that a later signal did not reach the
// stop function a second time.
void RecordStop(int signal) {
    g_calls.fetch_add(1);
    g_signal.store(signal);
}

class StopSignalsTest : public ::testing::Test {
  protected:
    StopSignalsTest() {
        g_calls = 0;
        g_signal = 0;
        InstallStopSignals(&RecordStop);
    }
    ~StopSignalsTest() override { RemoveStopSignalsForTest(); }
};

TEST_F(StopSignalsTest, TheFirstStopSignalStopsAndEveryLaterOneIsIgnored) {
    struct Row {
        const char* name;
        int first;
    };
    const Row rows[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh install for each row, so the row's signal is the first one that install sees.
        // The counters are cleared after installing so nothing left from the previous row counts.
        RemoveStopSignalsForTest();
        InstallStopSignals(&RecordStop);
        g_calls = 0;
        g_signal = 0;
        // raise() runs the handler before it returns.
        ASSERT_EQ(raise(row.first), 0);
        EXPECT_EQ(g_calls.load(), 1);
        EXPECT_EQ(g_signal.load(), row.first);
        // row.first comes last, so repeating the very signal that stopped is ignored too, not only
        // the other two stop signals.
        for (const int later : {SIGTERM, SIGINT, SIGHUP, row.first})
            ASSERT_EQ(raise(later), 0);
        EXPECT_EQ(g_calls.load(), 1);
        EXPECT_EQ(g_signal.load(), row.first);
    }
}

TEST_F(StopSignalsTest, AWriteToAPipeWithoutReaderFailsInsteadOfEndingTheProcess) {
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    close(fds[0]);
    errno = 0;
    EXPECT_EQ(write(fds[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    close(fds[1]);
    // The ignored SIGPIPE never reaches the stop function.
    EXPECT_EQ(g_calls.load(), 0);
}

TEST(StopSignalsRemovalTest, RemovingPutsBackTheActionsThatWereThere) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) {
        SCOPED_TRACE(signal);
        struct sigaction before {};
        ASSERT_EQ(sigaction(signal, nullptr, &before), 0);
        InstallStopSignals(&RecordStop);
        struct sigaction installed {};
        ASSERT_EQ(sigaction(signal, nullptr, &installed), 0);
        if (signal == SIGPIPE) {
            EXPECT_EQ(installed.sa_handler, SIG_IGN);
        } else {
            // For the three stop signals only a change is checked, since the installed handler's
            // address is not visible from here.
            EXPECT_NE(installed.sa_handler, before.sa_handler);
        }
        RemoveStopSignalsForTest();
        struct sigaction after {};
        ASSERT_EQ(sigaction(signal, nullptr, &after), 0);
        EXPECT_EQ(after.sa_handler, before.sa_handler);
    }
}

}  // namespace
