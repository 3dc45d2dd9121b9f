#include "framework/runtime/loop/server_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "framework/platform/stop_signals.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "support/output_capture.h"
#include "support/recording_listener.h"
#include "support/watchdog.h"

namespace {

using korvath_test::ListenerCall;
using korvath_test::OutputCapture;
using korvath_test::RecordingListener;
using korvath_test::Watchdog;
using Talvik::KongZhiTai;
using Talvik::MainThread;
using Talvik::MsgSys;

// Real signals, sent to the whole process as a supervisor sends them: the first runs
// "quit" on the main loop, printed and logged; those that come during the stop change
// nothing.
TEST(ServerSignalsInProcessTest, TheFirstSignalRunsQuitOnceAndSignalsDuringTheStopChangeNothing) {
    struct Row {
        int signal;
        const char* line;
    };
    const Row rows[] = {{SIGTERM, "收到信号SIGTERM,退出"},
                        {SIGINT, "收到信号SIGINT,退出"},
                        {SIGHUP, "收到信号SIGHUP,退出"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        OutputCapture capture;
        MainThread loop;
        MsgSys queue(&loop);
        loop.UseQueue(&queue);
        KongZhiTai console(-1, &queue);
        RecordingListener listener(&console, &loop);
        Talvik::InstallServerSignals(&loop, &console);
        listener.after = [](const ListenerCall& call) {
            if (call.what == "Stop") {
                for (const int again : {SIGTERM, SIGINT, SIGHUP})
                    kill(getpid(), again);
            }
        };

        // Sent to the whole process, from the thread that runs the loop: the thread
        // sanitizer defers a signal that lands on a thread outside a blocking call, and
        // now and then never runs it, while a thread signalling its own process has the
        // handler run before kill returns.
        kill(getpid(), row.signal);
        {
            Watchdog dog([&loop] { loop.Stop(); });
            loop.Run(&listener);
            EXPECT_FALSE(dog.Fired()) << "the signal did not stop the loop";
        }
        EXPECT_EQ(listener.Names(), std::vector<std::string>{"Stop"});
        const std::vector<std::string> lines = capture.ConsoleLines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), row.line), 1);
        Talvik::platform::RemoveStopSignalsForTest();
    }
}

}  // namespace
