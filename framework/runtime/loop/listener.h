#pragma once
// The application's handler: the main loop hands each message, by its type, to one of
// these operations. Main thread only; the base does nothing and holds no state beyond
// where its "quit" command is registered.

#include <string>
#include <vector>

#include "framework/foundation/data.h"

namespace Talvik {

class Server;
class Client;
class HttpServer;
class KongZhiTai;
class MainThread;

class Listener {
  public:
    // Registers "quit" (alias "q") on the process's console; it stops the process's
    // main loop.
    Listener();
    // The same on a console and a loop of the caller's (tests build their own).
    Listener(KongZhiTai* console, MainThread* loop);
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // Withdraws "quit" from the console, so the console never calls a dead handler.
    virtual ~Listener();

    virtual void Start() {}
    virtual void Stop() {}
    virtual void OnServerSVar(int /*id*/, Data& /*data*/, unsigned int /*connectionId*/,
                              Server* /*server*/) {}
    virtual void OnServerBinary(int /*id*/, const char* /*bytes*/, int /*length*/,
                                unsigned int /*connectionId*/, Server* /*server*/) {}
    virtual void OnServerConnect(unsigned int /*connectionId*/, Server* /*server*/) {}
    virtual void OnServerClose(unsigned int /*connectionId*/, Server* /*server*/) {}
    virtual void OnClientSVar(int /*id*/, Data& /*data*/, Client* /*client*/) {}
    virtual void OnClientBinary(int /*id*/, const char* /*bytes*/, int /*length*/,
                                Client* /*client*/) {}
    virtual void OnClientConnect(Client* /*client*/) {}
    virtual void OnClientFaild(Client* /*client*/) {}
    virtual void OnClientClose(Client* /*client*/) {}
    virtual void OnHttpServer(const char* /*request*/, int /*length*/,
                              unsigned int /*connectionId*/, HttpServer* /*server*/) {}
    virtual void OnThreadFunResult(int /*funId*/, int /*callerId*/, Data /*userData*/,
                                   const char* /*reply*/, int /*length*/) {}
    virtual void OnThreadFunError(int /*funId*/, int /*callerId*/, Data /*userData*/,
                                  int /*error*/) {}

    // The "quit" command: the application's own stop, then the end of the main loop.
    void OnQuit(std::vector<std::string>& words);

  private:
    KongZhiTai* console_;
    MainThread* loop_;
};

}  // namespace Talvik
