#include "framework/runtime/net/client.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "framework/foundation/clock.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/socket_options.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/net_io.h"

namespace Talvik {

namespace {

// What the peer acknowledged of what the kernel took, given what was left unacknowledged
// when the socket closed; a count the kernel could not give counts nothing as
// acknowledged, so whatever was kept goes again rather than being lost.
uint64_t Acknowledged(uint64_t written, int64_t unacknowledgedAtClose) {
    if (unacknowledgedAtClose < 0) {
        return 0;
    }
    return written - std::min(written, static_cast<uint64_t>(unacknowledgedAtClose));
}

void SleepOneMillisecond() {
    timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
}

// Binds to any local address and port, as every outgoing socket does; 0 or errno.
int BindAnyPort(int fd) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 ? 0 : errno;
}

// A connect that blocks the caller until the kernel decides or the time is up: 0, or
// the error (ETIMEDOUT for the time-out).
int ConnectAndWait(int fd, const sockaddr_in& peer, int timeoutMilliseconds) {
    int result = 0;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        return 0;
    }
    if (errno != EINPROGRESS && errno != EALREADY) {
        return errno;
    }
    const uint64_t deadline = NetHelper::SteadyMilliseconds() + timeoutMilliseconds;
    pollfd wait{fd, POLLOUT, 0};
    for (;;) {
        const uint64_t now = NetHelper::SteadyMilliseconds();
        if (now >= deadline) {
            return ETIMEDOUT;
        }
        const int ready = poll(&wait, 1, static_cast<int>(deadline - now));
        if (ready > 0) {
            break;
        }
        if (ready < 0 && errno != EINTR) {
            return errno;
        }
    }
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        return errno;
    }
    return error;
}

}  // namespace

_Client::_Client() : _Client(SSingleton<NetHelper>::Instance(), SSingleton<MsgSys>::Instance()) {}

_Client::_Client(NetHelper* net, MsgSys* queue) : net_(net), queue_(queue) {
    net_->AddOwner(this);
}

_Client::~_Client() {
    Shutdown();
    if (net_ != nullptr) {
        net_->RemoveOwner(this);
    }
}

SHandle* _Client::NewHandle() {
    auto* handle = new SHandle(&net_->Port());
    handle->owner_ = this;
    handle->sendLimit_ = sendLimit_;
    lastHandle_ = handle;
    lastWritten_ = 0;
    lastAcknowledged_ = 0;
    ++live_;
    return handle;
}

bool _Client::IsDone(const SHandle* handle) {
    return handle->state_ == HS_CLOSED && handle->pending_ == 0;
}

void _Client::Forget(SHandle* handle) {
    if (handle_ == handle) {
        handle_ = nullptr;
    }
    if (lastHandle_ == handle) {
        lastWritten_ = handle->writtenBytes_.load();
        lastAcknowledged_ = Acknowledged(lastWritten_, handle->UnacknowledgedAtClose());
        lastHandle_ = nullptr;
    }
    delete handle;
    --live_;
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
    {
        SLockHold hold(lock_);
        SHandle* handle = handle_;
        if (handle == nullptr) {
            return;
        }
        bool done = false;
        {
            SLockHold handleHold(*handle);
            if (handle->state_ != HS_CLOSED) {
                handle->CloseSocket(abortive);
                handle->state_ = HS_CLOSED;  // silently: the application asked for it
            }
            done = IsDone(handle);
        }
        // Completions still pending free it; it is no longer this client's link.
        handle_ = nullptr;
        if (done) {
            Forget(handle);
        }
        ip_.clear();
        port_ = 0;
    }
    queue_->DeleteMsg(this);
}

void _Client::Close() {
    CloseCurrent(true);
}

void _Client::CloseKeepingSent() {
    CloseCurrent(false);
    WaitReleased();
}

void _Client::FlushUntil(uint64_t deadline) {
    for (;;) {
        bool flushed = true;
        {
            SLockHold hold(lock_);
            if (handle_ != nullptr) {
                SLockHold handleHold(*handle_);
                flushed = handle_->state_ != HS_CONNECTED || handle_->queuedBytes_ == 0;
            }
        }
        if (flushed || NetHelper::SteadyMilliseconds() >= deadline) {
            return;
        }
        SleepOneMillisecond();
    }
}

void _Client::WaitReleased() {
    for (;;) {
        bool gone = false;
        {
            SLockHold hold(lock_);
            gone = live_ == 0;
        }
        // Once the layer has stopped nothing completes any more: what is left is given up.
        if (gone || !net_->IsInit()) {
            return;
        }
        SleepOneMillisecond();
    }
}

void _Client::CloseAtExit(uint64_t flushDeadline) {
    FlushUntil(flushDeadline);
    // Everything sent is in the kernel now: a plain close delivers it before the FIN.
    CloseCurrent(false);
    WaitReleased();
}

void _Client::Shutdown() {
    // Only the network layer's stop waits for a flush: a link dropped while the server
    // runs (a gate taken out by a reload) must not hold the main thread.
    CloseCurrent(true);
    WaitReleased();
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
    // The socket is made, set up, bound and (blocking) connected before any lock is taken.
    int error = 0;
    platform::UniqueFd fd = platform::CreateTcpSocket(&error);
    if (fd.Valid()) {
        NetHelper::SetStandardOptions(fd.Get());
        error = failBindForTest_ != 0 ? std::exchange(failBindForTest_, 0) : BindAnyPort(fd.Get());
        if (error != 0) {
            // Out of local ports, say: a failed connect, which the caller retries as it
            // retries any other.
            Printer()->Print("_Client::Connect 绑定失败 %d", error);
            fd.Reset();
        }
    }
    if (blocking) {
        if (!fd.Valid() || !addressOk) {
            return false;
        }
        const int result = ConnectAndWait(fd.Get(), peer, connectTimeout_);
        if (result == ETIMEDOUT) {
            Printer()->Print("_Client::Connect 连接超时 %s:%d", ip, port);
        }
        if (result != 0) {
            return false;
        }
    }

    {
        SLockHold hold(lock_);
        SHandle* handle = NewHandle();
        bool done = false;
        {
            SLockHold handleHold(*handle);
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
                // A post refused at once is tried again a few times before it counts as
                // failed.
                for (int attempt = 0; attempt < 3 && addressOk && error != 0; ++attempt) {
                    error = net_->Port().PostConnect(handle, record, peer);
                }
            }
            if (error == 0) {
                handle->pending_ = 1;
                return true;
            }
            delete record;
            handle->CloseSocket(false);
            handle->state_ = HS_CLOSED;
            done = IsDone(handle);
        }
        if (done) {
            Forget(handle);
        }
        if (blocking) {
            ip_.clear();
            port_ = 0;
            return false;
        }
    }
    // No operation of the link was ever posted, so no worker can report on it: the
    // failure is told without the client's lock, after the handle is gone.
    OnFaild();
    return true;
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
    SHandle* failed = nullptr;
    {
        SLockHold hold(lock_);
        SHandle* handle = handle_;
        if (handle == nullptr) {
            net_->DelSendIO(pieces);
            return false;
        }
        SLockHold handleHold(*handle);
        if (handle->state_ != HS_CONNECTED) {
            net_->DelSendIO(pieces);
            return false;
        }
        const SendResult result = PostSendPieces(handle, static_cast<const char*>(bytes), n, net_,
                                                 "_Client::Send 发送IO过多,当前值=%d");
        if (result == SendResult::kQueueFull) {
            Printer()->Print("_Client::Send 对端未读数据超过%llu字节,断开连接 %s:%d",
                             static_cast<unsigned long long>(net_->SendQueueLimit()), ip_.c_str(),
                             port_);
        }
        if (result == SendResult::kPosted) {
            return true;
        }
        // Counted as pending until the close below is done, so the handle outlives it.
        ++handle->pending_;
        failed = handle;
    }
    {
        SLockHold handleHold(*failed);
        CloseLinkLocked(failed, true);
    }
    Release(failed);
    return false;
}

void _Client::Release(SHandle* handle) {
    SLockHold hold(lock_);
    bool done = false;
    {
        SLockHold handleHold(*handle);
        --handle->pending_;
        done = IsDone(handle);
    }
    if (done) {
        Forget(handle);
    }
}

bool _Client::IsConnect() {
    SLockHold hold(lock_);
    if (handle_ == nullptr) {
        return false;
    }
    SLockHold handleHold(*handle_);
    return handle_->state_ == HS_CONNECTED;
}

uint64_t _Client::QueuedBytes() {
    SLockHold hold(lock_);
    if (handle_ == nullptr) {
        return 0;
    }
    SLockHold handleHold(*handle_);
    return handle_->state_ == HS_CONNECTED ? handle_->queuedBytes_.load() : 0;
}

uint64_t _Client::WrittenBytes() {
    SLockHold hold(lock_);
    return lastHandle_ != nullptr ? lastHandle_->writtenBytes_.load() : lastWritten_;
}

uint64_t _Client::AcknowledgedBytes() {
    SLockHold hold(lock_);
    SHandle* handle = lastHandle_;
    if (handle == nullptr) {
        return lastAcknowledged_;
    }
    // The written count first: it only lags the kernel, so a later look at the queue can
    // make the difference smaller than the truth, never larger.
    const uint64_t written = handle->writtenBytes_.load();
    uint64_t unacknowledged = 0;
    if (net_ != nullptr && net_->Port().Unacknowledged(handle, &unacknowledged) == 0) {
        return Acknowledged(written, static_cast<int64_t>(unacknowledged));
    }
    return Acknowledged(written, handle->UnacknowledgedAtClose());
}

int _Client::HandlesAlive() {
    SLockHold hold(lock_);
    return live_;
}

void _Client::Disconnect(SHandle* handle) {
    // Without a completion of the handle in flight only the client's lock keeps the
    // handle alive here, so the close notification goes out under it.
    SLockHold hold(lock_);
    bool done = false;
    {
        SLockHold handleHold(*handle);
        CloseLinkLocked(handle, false);
        done = IsDone(handle);
    }
    if (done) {
        Forget(handle);
    }
}

void _Client::Finish(SHandle* handle, SOverlapped* record, bool close) {
    if (close) {
        // The record still counts as pending, so the handle outlives this step; the close
        // notification goes out under the handle's lock only.
        SLockHold handleHold(*handle);
        CloseLinkLocked(handle, false);
    }
    SLockHold hold(lock_);
    bool done = false;
    {
        SLockHold handleHold(*handle);
        if (record->type_ == IO_SEND) {
            SendCompleted(handle, record);
        } else {
            --handle->pending_;
        }
        delete record;
        done = IsDone(handle);
    }
    if (done) {
        Forget(handle);
    }
}

void _Client::ConnectDone(bool ok, SHandle* handle, SOverlapped* record) {
    {
        SLockHold handleHold(*handle);
        if (handle->state_ == HS_CONNECTING) {
            int error = ok ? 0 : ECONNREFUSED;
            if (ok) {
                // The connect's count passes to the first receive.
                record->SetRecv(handle->recvBuffer_, SHandle::kPage);
                error = net_->Port().PostRecv(handle, record);
                if (error == ENOBUFS || error == ENOMEM) {
                    Printer()->Print("发送IO过多,当前值=%d", net_->PendingSends());
                }
            }
            // The outcome is told under the handle's lock: the receive just posted cannot
            // hand a frame to the queue before the link's announcement, and a Close or a
            // new Connect on the application's thread either finds the link still
            // connecting or removes the announcement with the link's other messages.
            if (error == 0) {
                handle->state_ = HS_CONNECTED;
                OnConnect();
                return;
            }
            handle->CloseSocket(false);
            handle->state_ = HS_CLOSED;
            OnFaild();
        }
        // Otherwise closed while it connected: this completion only lets go of the handle.
    }
    Finish(handle, record, false);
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
            bool posted = false;
            {
                SLockHold handleHold(*handle);
                if (handle->state_ == HS_CONNECTED) {
                    handle->held_ += bytes;
                    OnRecv(handle);
                    posted = RepostReceive(handle, record, net_, "发送IO过多,当前值=%d");
                }
            }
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
