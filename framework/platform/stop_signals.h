#pragma once
// The signals a Linux service is stopped with, for a program that stops in order
// instead of dying. SIGPIPE is ignored: a write to a pipe or socket whose reader has
// gone fails with EPIPE instead of ending the process. The first of SIGTERM, SIGINT and
// SIGHUP calls the program's stop function; every later one is ignored, so one stop runs
// to its end. A program that never installs them keeps the default actions.
// Install from the main thread. The stop function runs inside the signal handler, on
// whichever thread the signal reached: it may only make async-signal-safe calls.

namespace Talvik::platform {

using StopFunction = void (*)(int signal);

// Installs the handlers; a later call only replaces the stop function.
void InstallStopSignals(StopFunction stop);

// Puts back the actions in place before InstallStopSignals and forgets that a stop
// signal came, so one test process can install them more than once.
void RemoveStopSignalsForTest();

}  // namespace Talvik::platform
