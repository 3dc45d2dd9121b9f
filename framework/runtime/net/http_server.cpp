#include "framework/runtime/net/http_server.h"

#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/http_framing.h"

namespace Talvik {

HttpServer::HttpServer() : sweeper_([this] { SweepLoop(); }) {}

HttpServer::HttpServer(NetHelper* net, SHandlePool* pool, MsgSys* queue)
    : _Server(net, pool, queue), sweeper_([this] { SweepLoop(); }) {}

HttpServer::~HttpServer() {
    {
        std::lock_guard<std::mutex> hold(connectionsMutex_);
        stopSweep_ = true;
        sweepWake_.notify_all();
    }
    sweeper_.join();
    CloseAll();
}

void HttpServer::SetMaxConnections(int connections) {
    std::lock_guard<std::mutex> hold(connectionsMutex_);
    maxConnections_ = connections < 1 ? 1 : connections;
}

void HttpServer::SetIdleTimeout(int milliseconds) {
    std::lock_guard<std::mutex> hold(connectionsMutex_);
    idleMilliseconds_ = milliseconds < 1 ? 1 : milliseconds;
    sweepWake_.notify_all();  // the sweeper's period follows the idle time
}

size_t HttpServer::ConnectionCount() {
    std::lock_guard<std::mutex> hold(connectionsMutex_);
    return deadlines_.size();
}

int HttpServer::SweepMillisecondsLocked() const {
    // A quarter of the idle time, so a connection goes at most a quarter late; at
    // least every second, and never busier than every 5 ms.
    const int period = idleMilliseconds_ / 4;
    return period < 5 ? 5 : (period > 1000 ? 1000 : period);
}

void HttpServer::SweepLoop() {
    std::unique_lock<std::mutex> hold(connectionsMutex_);
    while (!stopSweep_) {
        sweepWake_.wait_for(hold, std::chrono::milliseconds(SweepMillisecondsLocked()));
        if (stopSweep_) {
            break;
        }
        hold.unlock();
        CloseIdle();
        hold.lock();
    }
}

void HttpServer::CloseIdle() {
    std::vector<unsigned int> idle;
    {
        const int64_t now = Clock::NowMilliseconds();
        std::lock_guard<std::mutex> hold(connectionsMutex_);
        for (const auto& [id, deadline] : deadlines_) {
            if (now >= deadline) {
                idle.push_back(id);
            }
        }
    }
    // Outside the lock: CloseHandle takes the handle's lock, which comes first.
    for (unsigned int id : idle) {
        CloseHandle(id);
    }
}

void HttpServer::OnConnect(unsigned int id) {
    int max = 0;
    bool first = false;
    {
        std::lock_guard<std::mutex> hold(connectionsMutex_);
        if (static_cast<int>(deadlines_.size()) < maxConnections_) {
            deadlines_[id] = Clock::NowMilliseconds() + idleMilliseconds_;
            return;
        }
        max = maxConnections_;
        first = !refusing_;
        refusing_ = true;
    }
    if (first) {
        Printer()->Print("HttpServer 连接数已达上限%d,拒绝新连接", max);
    }
    CloseHandle(id);
}

void HttpServer::OnClose(unsigned int id) {
    std::lock_guard<std::mutex> hold(connectionsMutex_);
    if (deadlines_.erase(id) != 0 && static_cast<int>(deadlines_.size()) < maxConnections_) {
        refusing_ = false;
    }
}

void HttpServer::OnRecv(SHandle* handle) {
    const HttpFrame frame =
        FrameHttpMessage(handle->recvBuffer_, handle->held_, &handle->searched_);
    switch (frame.result) {
        case HttpCut::kNeedMore:
            return;
        case HttpCut::kComplete: {
            {
                // A request completed: the connection has its idle time again, before
                // anyone can see the request.
                std::lock_guard<std::mutex> hold(connectionsMutex_);
                auto found = deadlines_.find(handle->id_);
                if (found != deadlines_.end()) {
                    found->second = Clock::NowMilliseconds() + idleMilliseconds_;
                }
            }
            queue_->AddHttpServerMsg(handle->recvBuffer_, static_cast<int>(frame.length),
                                     handle->id_, this);
            handle->held_ = 0;
            return;
        }
        default:
            Printer()->Print("HttpServer::OnRecv 连接%u的请求%s,断开连接", handle->id_,
                             HttpCutText(frame.result));
            CloseHandle(handle->id_);
            return;
    }
}

}  // namespace Talvik
