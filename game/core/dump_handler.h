#pragma once
// The server's crash dumps: a fatal signal or an uncaught exception on any thread writes
// ./Dump/YYYY.MM.DD_HH.MM.SS.dmp before the process ends as the fault would. One
// process-wide object, created on first use by the main thread before any other thread
// exists; the filter runs on whichever thread faulted and takes no lock.

#include "framework/platform/crash_signals.h"

class DumpHandler {
  public:
    using Hook = void (*)();

    // The first call creates the handler and installs its filter.
    static DumpHandler* Instance();

    // A function the filter calls before it writes the dump; none by default. It runs
    // inside a signal handler, so it may only make async-signal-safe calls.
    void SetHook(Hook hook) { hook_ = hook; }

    // The filter: the hook, then the dump file. Returns 1: the process is to end.
    int OnException(const Talvik::platform::CrashInfo& info);

    static constexpr const char* kFolder = "Dump";

  private:
    DumpHandler();
    static void Filter(const Talvik::platform::CrashInfo& info);

    Hook hook_ = nullptr;
};
