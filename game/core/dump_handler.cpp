#include "game/core/dump_handler.h"

#include "framework/foundation/clock.h"
#include "framework/platform/crash_dump_file.h"

DumpHandler* DumpHandler::Instance() {
    static DumpHandler handler;
    return &handler;
}

DumpHandler::DumpHandler() {
    // The first reading of the time zone may allocate: done here, never in the filter.
    Talvik::Clock::LocalOffsetSeconds();
    Talvik::platform::InstallCrashFilter(&DumpHandler::Filter);
}

void DumpHandler::Filter(const Talvik::platform::CrashInfo& info) {
    Instance()->OnException(info);
}

int DumpHandler::OnException(const Talvik::platform::CrashInfo& info) {
    if (hook_ != nullptr)
        hook_();
    // "./Dump/%4d.%02d.%02d_%02d.%02d.%02d.dmp", formatted without stdio; a second crash
    // in the same second replaces the first one's file.
    const Talvik::SYSTEMTIME now = Talvik::Clock::LocalNow();
    Talvik::platform::SignalSafeText path;
    path.Append("./");
    path.Append(kFolder);
    path.Append("/");
    path.AppendDecimal(now.wYear, 4, ' ');
    path.Append(".");
    path.AppendDecimal(now.wMonth, 2);
    path.Append(".");
    path.AppendDecimal(now.wDay, 2);
    path.Append("_");
    path.AppendDecimal(now.wHour, 2);
    path.Append(".");
    path.AppendDecimal(now.wMinute, 2);
    path.Append(".");
    path.AppendDecimal(now.wSecond, 2);
    path.Append(".dmp");
    Talvik::platform::WriteCrashDump(kFolder, path.c_str(), info);
    return 1;
}
