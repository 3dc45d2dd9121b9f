#include "framework/runtime/net/client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <cstring>

#include "framework/foundation/clock.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/socket_options.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/net_io.h"

namespace Talvik {

namespace {

void SleepOneMillisecond() {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
}

uint64_t SteadyMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

// Binds to any local address and port, as every outgoing socket does; 0 or errno.
int BindAnyPort(int fd) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
}

// A connect that blocks the caller until the kernel decides.
bool ConnectAndWait(int fd, const sockaddr_in& peer) {
    int result = 0;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd wait{fd, POLLOUT, 0};
    while (poll(&wait, 1, -1) < 0 && errno == EINTR) {
    }
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

}  // namespace

_Client::_Client() : _Client(SSingleton<NetHelper>::Instance(), SSingleton<MsgSys>::Instance()) {}

_Client::_Client(NetHelper* net, MsgSys* queue) : net_(net), queue_(queue) {}

_Client::~_Client() {
    Shutdown();
}

SHandle* _Client::NewHandle() {
    auto* handle = new SHandle(&net_->Port());
    handle->owner_ = this;
    ++live_;
    return handle;
}

void _Client::ReleaseIfDone(SHandle* handle) {
    const bool done = handle->state_ == HS_CLOSED && handle->pending_ == 0;
    handle->UnLock();
    if (done) {
        if (handle_ == handle) {
            handle_ = nullptr;
        }
        delete handle;
        --live_;
    }
}

void _Client::CloseLinkLocked(SHandle* handle, bool abortive) {
    if (handle->state_ == HS_CLOSED) {
        return;
    }
    const bool wasUp = handle->state_ == HS_CONNECTED;
    handle->CloseSocket(abortive);
    handle->state_ = HS_CLOSED;
    if (wasUp) {
        OnClose();
    }
}

void _Client::CloseCurrent(bool abortive) {
    lock_.Lock();
    SHandle* handle = handle_;
    if (handle == nullptr) {
        lock_.UnLock();
        return;
    }
    handle->Lock();
    if (handle->state_ != HS_CLOSED) {
        handle->CloseSocket(abortive);
        handle->state_ = HS_CLOSED;  // silently: the application asked for it
    }
    // Completions still pending free it; it is no longer this client's link.
    handle_ = nullptr;
    ReleaseIfDone(handle);
    ip_.clear();
    port_ = 0;
    lock_.UnLock();
    queue_->DeleteMsg(this);
}

void _Client::Close() {
    CloseCurrent(false);
}

void _Client::Shutdown() {
    const uint64_t deadline = SteadyMilliseconds() + kFlushMilliseconds;
    for (;;) {
        lock_.Lock();
        bool flushed = true;
        if (handle_ != nullptr) {
            handle_->Lock();
            flushed = handle_->state_ != HS_CONNECTED || handle_->queuedBytes_ == 0;
            handle_->UnLock();
        }
        lock_.UnLock();
        if (flushed || SteadyMilliseconds() >= deadline) {
            break;
        }
        SleepOneMillisecond();
    }
    // Everything sent is in the kernel now: a plain close delivers it before the FIN.
    CloseCurrent(false);
    for (;;) {
        lock_.Lock();
        const bool gone = live_ == 0;
        lock_.UnLock();
        if (gone) {
            break;
        }
        SleepOneMillisecond();
    }
}

bool _Client::Connect(const char* ip, int port, bool blocking) {
    if (ip == nullptr) {
        Printer()->SASSERT("_Client::Connect 参数错误:szIP==NULL");
    }
    if (port == 0) {
        Printer()->SASSERT("_Client::Connect 参数错误:nPort==0");
    }
    // A live link is reset: the peer must not take its half-sent output for whole.
    CloseCurrent(true);
    sockaddr_in peer{};
    const bool addressOk = platform::MakeIpv4Address(ip, port, &peer);
    // The socket is made, set up and bound before any lock is taken.
    int error = 0;
    platform::UniqueFd fd = platform::CreateTcpSocket(&error);
    if (fd.Valid()) {
        NetHelper::SetStandardOptions(fd.Get());
        error = BindAnyPort(fd.Get());
        if (error != 0) {
            Printer()->SASSERT("_Client::Connect 绑定失败 %d", error);
        }
    }
    if (blocking) {
        if (!fd.Valid() || !addressOk || !ConnectAndWait(fd.Get(), peer)) {
            return false;
        }
    }

    lock_.Lock();
    SHandle* handle = NewHandle();
    handle->Lock();
    handle_ = handle;
    ip_ = ip;
    port_ = port;
    handle->Open(false);
    if (fd.Valid()) {
        error = net_->Port().Associate(handle, std::move(fd));
    }
    auto* record = new SOverlapped(blocking ? IO_RECV : IO_CONNECT, handle);
    if (error == 0 && blocking) {
        handle->state_ = HS_CONNECTED;
        record->SetRecv(handle->recvBuffer_, SHandle::kPage);
        error = net_->Port().PostRecv(handle, record);
        if (error == ENOBUFS || error == ENOMEM) {
            Printer()->Print("_Client::Connect 发送IO过多,当前值=%d", net_->PendingSends());
        }
    } else if (error == 0) {
        // The connect counts as pending, so nothing frees the handle before its
        // completion has been handled.
        handle->state_ = HS_CONNECTING;
        error = addressOk ? EAGAIN : EAFNOSUPPORT;
        // A post refused at once is tried again a few times before it counts as failed.
        for (int attempt = 0; attempt < 3 && addressOk && error != 0; ++attempt) {
            error = net_->Port().PostConnect(handle, record, peer);
        }
    }
    if (error == 0) {
        handle->pending_ = 1;
        handle->UnLock();
        lock_.UnLock();
        return true;
    }
    delete record;
    handle->CloseSocket(false);
    handle->state_ = HS_CLOSED;
    ReleaseIfDone(handle);
    if (!blocking) {
        OnFaild();
        lock_.UnLock();
        return true;
    }
    ip_.clear();
    port_ = 0;
    lock_.UnLock();
    return false;
}

bool _Client::Send(const void* bytes, unsigned int n) {
    if (bytes == nullptr) {
        Printer()->SASSERT("_Client::Send 参数错误:pBuffer==NULL");
    }
    if (n == 0) {
        Printer()->SASSERT("_Client::Send 参数错误:nSize==0");
    }
    // The throttle waits here, before any lock, so no worker ever waits behind it.
    const int pieces = SendPieces(n);
    net_->AddSendIO(pieces);
    lock_.Lock();
    SHandle* handle = handle_;
    if (handle == nullptr) {
        lock_.UnLock();
        net_->DelSendIO(pieces);
        return false;
    }
    handle->Lock();
    bool taken = false;
    if (handle->state_ != HS_CONNECTED) {
        net_->DelSendIO(pieces);
    } else {
        const SendResult result = PostSendPieces(handle, static_cast<const char*>(bytes), n, net_,
                                                 "_Client::Send 发送IO过多,当前值=%d");
        if (result == SendResult::kQueueFull) {
            Printer()->Print("_Client::Send 对端未读数据超过%llu字节,断开连接 %s:%d",
                             static_cast<unsigned long long>(net_->SendQueueLimit()), ip_.c_str(),
                             port_);
        }
        if (result != SendResult::kPosted) {
            CloseLinkLocked(handle, true);
        }
        taken = result == SendResult::kPosted;
    }
    ReleaseIfDone(handle);
    lock_.UnLock();
    return taken;
}

bool _Client::IsConnect() {
    lock_.Lock();
    bool up = false;
    if (handle_ != nullptr) {
        handle_->Lock();
        up = handle_->state_ == HS_CONNECTED;
        handle_->UnLock();
    }
    lock_.UnLock();
    return up;
}

uint64_t _Client::QueuedBytes() {
    SLockHold hold(lock_);
    if (handle_ == nullptr) {
        return 0;
    }
    handle_->Lock();
    const uint64_t queued = handle_->state_ == HS_CONNECTED ? handle_->queuedBytes_ : 0;
    handle_->UnLock();
    return queued;
}

int _Client::HandlesAlive() {
    lock_.Lock();
    const int alive = live_;
    lock_.UnLock();
    return alive;
}

void _Client::Disconnect(SHandle* handle) {
    Finish(handle, nullptr, true);
}

void _Client::Finish(SHandle* handle, SOverlapped* record, bool close) {
    lock_.Lock();
    handle->Lock();
    if (record != nullptr) {
        if (record->type_ == IO_SEND) {
            SendCompleted(handle, record);
        } else {
            --handle->pending_;
        }
        delete record;
    }
    if (close) {
        CloseLinkLocked(handle, false);
    }
    ReleaseIfDone(handle);
    lock_.UnLock();
}

void _Client::ConnectDone(bool ok, SHandle* handle, SOverlapped* record) {
    lock_.Lock();
    handle->Lock();
    if (handle->state_ != HS_CONNECTING) {
        // Closed while it connected: this completion only lets go of the handle.
        --handle->pending_;
        delete record;
        ReleaseIfDone(handle);
        lock_.UnLock();
        return;
    }
    int error = ok ? 0 : ECONNREFUSED;
    if (ok) {
        // The connect's count passes to the first receive.
        record->SetRecv(handle->recvBuffer_, SHandle::kPage);
        error = net_->Port().PostRecv(handle, record);
        if (error == ENOBUFS || error == ENOMEM) {
            Printer()->Print("发送IO过多,当前值=%d", net_->PendingSends());
        }
    }
    if (error != 0) {
        --handle->pending_;
        delete record;
        handle->CloseSocket(false);
        handle->state_ = HS_CLOSED;
        OnFaild();
    } else {
        handle->state_ = HS_CONNECTED;
        OnConnect();
    }
    ReleaseIfDone(handle);
    lock_.UnLock();
}

void _Client::WorkThreadCallback(int ok, unsigned int bytes, SHandle* handle, SOverlapped* record) {
    switch (record->type_) {
        case IO_CONNECT:
            ConnectDone(ok != 0, handle, record);
            return;
        case IO_SEND:
            net_->DelSendIO();
            Finish(handle, record, ok == 0 || bytes == 0);
            return;
        case IO_RECV: {
            if (ok == 0 || bytes == 0) {
                Finish(handle, record, true);
                return;
            }
            handle->Lock();
            bool posted = false;
            if (handle->state_ == HS_CONNECTED) {
                handle->held_ += bytes;
                OnRecv(handle);
                posted = RepostReceive(handle, record, net_, "发送IO过多,当前值=%d");
            }
            handle->UnLock();
            if (!posted) {
                Finish(handle, record, true);
            }
            return;
        }
        default:
            return;
    }
}

}  // namespace Talvik
