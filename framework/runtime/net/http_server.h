#pragma once
// The back-office HTTP listener: a listening server whose receive notification cuts the
// bytes of each connection into requests and posts each whole request, lower-cased
// header and all, to the main loop (Listener::OnHttpServer). The application replies with
// _Server::Send on the same connection id. The notification runs on the completion
// workers under the handle's lock and touches only that handle's buffer; the rest is
// _Server's. What the web may make it hold is bounded: the address it binds
// (_Server::SetBindAddress, any by default), the number of connections, and the time a
// connection may go without completing a request (a sweeper thread closes those).
// Any thread. Lock order: a handle's lock, then connectionsMutex_ (guards deadlines_,
// maxConnections_, idleMilliseconds_, refusing_, stopSweep_).

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

#include "framework/runtime/net/server.h"

namespace Talvik {

class HttpServer : public _Server {
  public:
    static constexpr int kDefaultMaxConnections = 256;
    static constexpr int kDefaultIdleMilliseconds = 30000;

    // On the process's network layer, handle pool and queue.
    HttpServer();
    HttpServer(NetHelper* net, SHandlePool* pool, MsgSys* queue);
    // Stops while this object is still an HttpServer: no worker reaches a half-gone one.
    ~HttpServer() override;

    // Connections held at once; the next one is refused and closed (printed once
    // while the server stays full). At least 1.
    void SetMaxConnections(int connections);
    // A connection that completes no request within this time, counted from its
    // accept or its last request, is closed. At least 1 ms.
    void SetIdleTimeout(int milliseconds);
    // The connections held now.
    size_t ConnectionCount();
    // Closes every connection past its idle time, by the system's clock. The sweeper
    // calls it several times per idle period; tests that set the clock call it too.
    void CloseIdle();

    void OnConnect(unsigned int id) override;
    void OnClose(unsigned int id) override;
    // A complete request is posted and the buffer emptied (bytes behind a request with
    // a length, or without a body, are dropped); a request past the limits closes the
    // connection with a printed line.
    void OnRecv(SHandle* handle) override;

  private:
    void SweepLoop();
    // Requires: connectionsMutex_ held.
    int SweepMillisecondsLocked() const;

    std::mutex connectionsMutex_;
    std::condition_variable sweepWake_;
    std::map<unsigned int, int64_t> deadlines_;        // guarded by connectionsMutex_
    int maxConnections_ = kDefaultMaxConnections;      // guarded by connectionsMutex_
    int idleMilliseconds_ = kDefaultIdleMilliseconds;  // guarded by connectionsMutex_
    bool refusing_ = false;                            // guarded by connectionsMutex_
    bool stopSweep_ = false;                           // guarded by connectionsMutex_
    std::thread sweeper_;
};

}  // namespace Talvik
