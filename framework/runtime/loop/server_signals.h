#pragma once
// Lets a server be stopped the way a Linux service is. SIGTERM, SIGINT or SIGHUP runs the
// console's "quit" on the main thread, once, as if the operator had typed it, so the
// orderly stop (the game's saves, the flush of the peer links) runs; later stop signals
// are ignored. SIGPIPE is ignored: a console whose reader has gone loses its output and
// nothing else. The server's entry function calls this once, on the main thread; the
// exporters and the tests, which never call it, keep the default actions.

namespace Talvik {

class KongZhiTai;
class MainThread;

// For the process's main loop and console.
void InstallServerSignals();
void InstallServerSignals(MainThread* loop, KongZhiTai* console);

}  // namespace Talvik
