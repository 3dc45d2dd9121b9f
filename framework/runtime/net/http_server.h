#pragma once
// The back-office HTTP listener: a listening server whose receive notification cuts the
// bytes of each connection into requests and posts each whole request, lower-cased
// header and all, to the main loop (Listener::OnHttpServer). The application replies with
// _Server::Send on the same connection id. The notification runs on the completion
// workers under the handle's lock and touches only that handle's buffer; the rest is
// _Server's.

#include "framework/runtime/net/server.h"

namespace Talvik {

class HttpServer : public _Server {
  public:
    // On the process's network layer, handle pool and queue.
    HttpServer() = default;
    HttpServer(NetHelper* net, SHandlePool* pool, MsgSys* queue) : _Server(net, pool, queue) {}
    // Stops while this object is still an HttpServer: no worker reaches a half-gone one.
    ~HttpServer() override;

    // A complete request is posted and the buffer emptied (bytes behind a request with
    // a length, or without a body, are dropped); a request past the limits closes the
    // connection with a printed line.
    void OnRecv(SHandle* handle) override;
};

}  // namespace Talvik
