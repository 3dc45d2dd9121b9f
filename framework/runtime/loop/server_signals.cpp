/*
 * Ties the stop signals to the console's "quit": the main loop is given a stop handler that logs
 * the signal's name and runs "quit" on the console. The platform layer then routes the stop
 * signals to MainThread::SignalStop. The no-argument form uses the process's MainThread and
 * KongZhiTai singletons.
 */
#include "framework/runtime/loop/server_signals.h"

#include <signal.h>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/stop_signals.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/main_thread.h"

namespace Talvik {

namespace {

// Gives the log line a readable name; any signal not listed here prints as "?".
const char* SignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "?";
    }
}

}  // namespace

void InstallServerSignals() {
    InstallServerSignals(SSingleton<MainThread>::Instance(), SSingleton<KongZhiTai>::Instance());
}

void InstallServerSignals(MainThread* loop, KongZhiTai* console) {
    loop->SetSignalStopHandler([console](int signal) {
        // Logged too: the operator reads in the log why the server stopped.
        Printer()->Print("收到信号%s,退出", SignalName(signal));
        console->Execute("quit");
    });
    platform::InstallStopSignals(&MainThread::SignalStop);
}

}  // namespace Talvik
