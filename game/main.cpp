// The program's entry function, built three times with its two switches set by the build:
// korvath-export-excel exports the workbooks, korvath-export-xml the XML files, korvath is
// the server. No argument selects a mode.
#include "framework/foundation/clock.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/random.h"
#include "framework/foundation/ri_zhi.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/db/db_error.h"
#include "framework/runtime/loop/fun_sys.h"
#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/listener.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_timer.h"
#include "framework/runtime/loop/server_signals.h"
#include "framework/runtime/net/net_helper.h"
#include "framework/runtime/net/s_handle.h"
#include "game/config/excel_json.h"
#include "game/config/xml_json.h"
#include "game/core/dump_handler.h"
#include "game/core/net_listener.h"
#include "game/services/registration.h"

#if !defined(KORVATH_EXCEL_JSON) || !defined(KORVATH_XML_JSON)
#error "the build sets KORVATH_EXCEL_JSON and KORVATH_XML_JSON to 0 or 1"
#endif

namespace {

// Tested in this order; with both off the program is the server.
constexpr bool kExcelJson = KORVATH_EXCEL_JSON != 0;
constexpr bool kXmlJson = KORVATH_XML_JSON != 0;

constexpr int kFailed = 1;

// Runs one export tool and prints "完毕" when every file was written. A file that could
// not be read has printed its message when its exception arrives here, and no later file
// was written; a file that could not be written has been named. Either way the program
// ends with a failure status instead of "完毕", so a failed export never looks like one
// that worked.
template <class Tool>
int RunExport() {
    bool allWritten = false;
    try {
        allWritten = Talvik::SSingleton<Tool>::Instance()->Run();
    } catch (const Talvik::DbError&) {
        return kFailed;
    } catch (int) {  // PrintSys::SASSERT
        return kFailed;
    }
    if (!allWritten)
        return kFailed;
    Talvik::SSingleton<Talvik::PrintSys>::Instance()->Print("完毕");
    return 0;
}

int RunServer() {
    DumpHandler::Instance();
    Talvik::srand(static_cast<unsigned int>(Talvik::Clock::NowSeconds()));
    Talvik::SSingleton<Talvik::RiZhi>::Instance()->Open("Korvath");
    Talvik::KongZhiTai* console = Talvik::SSingleton<Talvik::KongZhiTai>::Instance();
    console->SetTitle("Korvath");
    Talvik::InstallServerSignals();
    Talvik::SSingleton<Talvik::MsgSys>::Instance();
    // The completion port and its workers, then the handles of the listening servers.
    Talvik::SSingleton<Talvik::NetHelper>::Instance()->Init();
    Talvik::SSingleton<Talvik::SHandlePool>::Instance();
    Talvik::SSingleton<Talvik::FunSys>::Instance()->Start();
    Talvik::SSingleton<Talvik::STimer>::Instance();
    // The handler exists before the console reads its first line: its constructor
    // registers "quit", and a "quit" already waiting on the input must find it.
    // The game's modules and managers are known before anything makes a player.
    InstallGameLogics();
    NetListener* listener = Talvik::SSingleton<NetListener>::Instance();
    InstallWebRequests(listener);
    console->StartThread(true, 0);
    // Its outcome is not examined: when start-up ends early the loop still runs, so the
    // console stays usable until "quit".
    listener->Start();
    Talvik::SSingleton<Talvik::MainThread>::Instance()->Run(listener);
    // Every thread ends before the program does: the console, then the job pool (its
    // waiting jobs run first), then the network layer, which closes every link and
    // listener while its workers still run (the peer links' queued output leaves first)
    // and then ends the workers.
    console->StopThread();
    Talvik::SSingleton<Talvik::FunSys>::Instance()->Stop();
    Talvik::SSingleton<Talvik::NetHelper>::Instance()->Stop();
    return listener->ExitStatus();
}

}  // namespace

int main(int /*argc*/, char** /*argv*/) {
    if (kExcelJson)
        return RunExport<Excel_Json>();
    if (kXmlJson)
        return RunExport<XML_Json>();
    return RunServer();
}
