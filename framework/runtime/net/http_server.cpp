/*
 * Cuts each connection's received bytes into HTTP requests with FrameHttpMessage. A request that
 * is not yet whole is left to wait, a whole one is posted to the queue, and one refused by the
 * limits closes the connection.
 */
#include "framework/runtime/net/http_server.h"

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/http_framing.h"

namespace Talvik {

HttpServer::~HttpServer() {
    CloseAll();
}

void HttpServer::OnRecv(SHandle* handle) {
    const HttpFrame frame =
        FrameHttpMessage(handle->recvBuffer_, handle->held_, &handle->searched_);
    switch (frame.result) {
        case HttpCut::kNeedMore:
            return;
        case HttpCut::kComplete:
            queue_->AddHttpServerMsg(handle->recvBuffer_, static_cast<int>(frame.length),
                                     handle->id_, this);
            // Drops the bytes behind the request. FrameHttpMessage already set searched_ back to 0
            // when the request completed.
            handle->held_ = 0;
            return;
        default:
            SSingleton<PrintSys>::Instance()->Print("HttpServer::OnRecv 连接%u的请求%s,断开连接",
                                                    handle->id_, HttpCutText(frame.result));
            CloseHandle(handle->id_);
            return;
    }
}

}  // namespace Talvik
