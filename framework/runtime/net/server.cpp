#include "framework/runtime/net/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "framework/foundation/clock.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/socket_options.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/net_io.h"

namespace Talvik {

namespace {

// Close notifications owed by this thread. The close step runs with a handle's lock
// held (often the caller's), so it only notes the notification; the outermost network
// entry of the thread gives it once every lock is released.
thread_local int closeScopes = 0;
thread_local std::vector<std::pair<_Server*, unsigned int>> owedCloses;

}  // namespace

// Opened by every entry that can reach the close step, before it takes any lock.
class _Server::CloseNotices {
  public:
    CloseNotices() { ++closeScopes; }
    ~CloseNotices() {
        if (--closeScopes != 0) {
            return;
        }
        while (!owedCloses.empty()) {
            std::vector<std::pair<_Server*, unsigned int>> owed;
            owed.swap(owedCloses);
            for (const auto& [server, id] : owed) {
                CloseNotices again;  // a notification may close further links
                server->OnClose(id);
            }
        }
    }
    CloseNotices(const CloseNotices&) = delete;
    CloseNotices& operator=(const CloseNotices&) = delete;
};

_Server::_Server()
    : _Server(SSingleton<NetHelper>::Instance(), SSingleton<SHandlePool>::Instance(),
              SSingleton<MsgSys>::Instance()) {}

_Server::_Server(NetHelper* net, SHandlePool* pool, MsgSys* queue)
    : net_(net), pool_(pool), queue_(queue) {
    net_->AddOwner(this);
}

_Server::~_Server() {
    CloseAll();
    if (net_ != nullptr) {
        net_->RemoveOwner(this);
    }
}

void _Server::CloseAtExit(uint64_t /*flushDeadline*/) {
    CloseAll();
}

bool _Server::Start(int nPort, int nMaxConnect, unsigned int nStartAcceptEx) {
    if (started_.load()) {
        Printer()->SASSERT("SServer::Start 服务器已经启动");
    }
    if (nPort == 0) {
        Printer()->SASSERT("_Server::Start 参数错误:nPort==0");
    }
    if (nMaxConnect == 0) {
        Printer()->SASSERT("_Server::Start 参数错误:nMaxConnect==0");
    }
    if (nStartAcceptEx == 0) {
        Printer()->SASSERT("_Server::Start 参数错误:nStartAcceptEx==0");
    }
    int error = 0;
    platform::UniqueFd fd = platform::CreateTcpSocket(&error);
    if (!fd.Valid()) {
        Printer()->SASSERT("_Server::Start 监听套接字创建失败,GetLastError()=%d", error);
    }
    NetHelper::SetStandardOptions(fd.Get());
    sockaddr_in local{};
    if (!platform::MakeIpv4Address(bindAddress_.empty() ? "0.0.0.0" : bindAddress_.c_str(), nPort,
                                   &local) ||
        bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        Printer()->SASSERT("_Server::Start 监听套接字bind失败,GetLastError()=%d", errno);
    }
    if (listen(fd.Get(), SOMAXCONN) != 0) {
        Printer()->SASSERT("_Server::Start 监听套接字listen失败,GetLastError()=%d", errno);
    }
    error = net_->Port().Associate(&listener_, std::move(fd));
    if (error != 0) {
        Printer()->SASSERT("_Server::Start 监听套接字绑定到完成端口失败,GetLastError()=%d", error);
    }
    port_ = nPort;
    {
        std::lock_guard<std::mutex> hold(retryMutex_);
        owed_ = 0;
        stopRetry_ = false;
        retryDelay_ = kRetryFirstMilliseconds;
    }
    started_.store(true);
    retry_ = std::thread([this] { RetryLoop(); });
    for (unsigned int i = 0; i < nStartAcceptEx; ++i) {
        if (!PostAccept()) {
            OweAccept();
        }
    }
    Printer()->Print("IOCP启动成功,Port:%d", nPort);
    return true;
}

bool _Server::PostAccept() {
    if (!started_.load()) {
        return false;  // the listener stopped: nothing is posted behind it
    }
    CloseNotices notices;
    SHandle* handle = pool_->Get();
    SLockHold hold(handle->HandleLock());
    handle->owner_ = this;
    handle->state_ = HS_ACCEPTING;
    handle->id_ = net_->NewHandleId();
    const unsigned int id = handle->id_;
    {
        SLockHold map(mapLock_);
        handles_[id] = handle;
    }
    auto* record = new SOverlapped(IO_ACCEPT, handle);
    int error = EAGAIN;
    for (int attempt = 0; attempt < 3 && error != 0 && started_.load(); ++attempt) {
        error = net_->Port().PostAccept(&listener_, record);
    }
    if (error != 0) {
        delete record;
        DropAccept(handle);
        return false;
    }
    return true;
}

void _Server::DropAccept(SHandle* handle) {
    // The handle never carried a connection.
    handle->state_ = HS_ACCEPT_DISCONNECTED;
    DoClose(handle->id_);
}

void _Server::NoteStarved(int error) {
    {
        std::lock_guard<std::mutex> hold(retryMutex_);
        // Once while it lasts: every posted accept fails the same way, and again at each
        // retry, until descriptors come back. An accept that succeeds meanwhile does not
        // end it (the workers may deliver it after a later failure); a quiet time does.
        // The time is read under the lock, so the failures see it in their order.
        const int64_t now = Clock::NowMilliseconds();
        const int64_t since = now - lastStarved_;
        const bool lasting =
            starved_ && since < kStarvedQuietMilliseconds && since > -kStarvedQuietMilliseconds;
        starved_ = true;
        lastStarved_ = now;
        if (lasting) {
            return;
        }
    }
    Printer()->Print("_Server 接受连接失败,文件描述符已用尽,errno=%d,Port:%d,稍后重试", error,
                     port_);
}

void _Server::OweAccept() {
    std::lock_guard<std::mutex> hold(retryMutex_);
    ++owed_;
    retryWake_.notify_all();
}

void _Server::RetryLoop() {
    std::unique_lock<std::mutex> hold(retryMutex_);
    while (!stopRetry_) {
        if (owed_ == 0) {
            retryWake_.wait(hold);
            continue;
        }
        // Out of descriptors (or any other refusal): wait before trying again, longer
        // each time it keeps failing.
        const int delay = retryDelay_;
        retryWake_.wait_for(hold, std::chrono::milliseconds(delay), [this] { return stopRetry_; });
        if (stopRetry_) {
            break;
        }
        int owed = owed_;
        owed_ = 0;
        hold.unlock();
        int failed = 0;
        for (; owed > 0; --owed) {
            if (!PostAccept()) {
                ++failed;
            }
        }
        hold.lock();
        if (!started_.load()) {
            break;
        }
        owed_ += failed;
        retryDelay_ = delay * 2 > kRetryMaxMilliseconds ? kRetryMaxMilliseconds : delay * 2;
    }
}

void _Server::StopRetry() {
    {
        std::lock_guard<std::mutex> hold(retryMutex_);
        stopRetry_ = true;
        retryWake_.notify_all();
    }
    if (retry_.joinable()) {
        retry_.join();
    }
}

SHandle* _Server::GetHandle(unsigned int id) {
    SLockHold map(mapLock_);
    auto found = handles_.find(id);
    return found == handles_.end() ? nullptr : found->second;
}

size_t _Server::AcceptingCount() {
    std::vector<SHandle*> all;
    {
        SLockHold map(mapLock_);
        for (auto& entry : handles_) {
            all.push_back(entry.second);
        }
    }
    size_t count = 0;
    for (SHandle* handle : all) {
        SLockHold hold(handle->HandleLock());
        count += handle->state_ == HS_ACCEPTING ? 1 : 0;
    }
    return count;
}

size_t _Server::HandleCount() {
    SLockHold map(mapLock_);
    return handles_.size();
}

void _Server::Send(const void* bytes, unsigned int n, unsigned int id) {
    if (!started_.load() || bytes == nullptr || n == 0) {
        return;
    }
    SHandle* handle = GetHandle(id);
    if (handle == nullptr) {
        return;
    }
    const int pieces = SendPieces(n);
    net_->AddSendIO(pieces);  // before any lock: the throttle may wait
    CloseNotices notices;
    SLockHold hold(handle->HandleLock());
    if (handle->id_ != id || handle->state_ != HS_CONNECTED) {
        net_->DelSendIO(pieces);
        return;
    }
    const SendResult result = PostSendPieces(handle, static_cast<const char*>(bytes), n, net_,
                                             "_Server::Send 发送IO过多,当前值=%d");
    if (result == SendResult::kQueueFull) {
        Printer()->Print("_Server::Send 连接%u对端未读数据超过%llu字节,断开连接", id,
                         static_cast<unsigned long long>(net_->SendQueueLimit()));
    }
    if (result != SendResult::kPosted) {
        CloseHandle(id);
    }
}

void _Server::CloseHandle(unsigned int id) {
    SHandle* handle = GetHandle(id);
    if (handle == nullptr) {
        return;
    }
    CloseNotices notices;
    SLockHold hold(handle->HandleLock());
    if (handle->id_ == id && handle->state_ == HS_CONNECTED) {
        handle->state_ = HS_CLOSED;
        handle->CloseSocket(true);
        DoClose(id);
    }
}

bool _Server::IsConnect(unsigned int id) {
    SHandle* handle = GetHandle(id);
    if (handle == nullptr) {
        return false;
    }
    SLockHold hold(handle->HandleLock());
    return handle->id_ == id && handle->state_ == HS_CONNECTED;
}

std::string _Server::GetIP(unsigned int id) {
    SHandle* handle = GetHandle(id);
    if (handle == nullptr) {
        return "";
    }
    SLockHold hold(handle->HandleLock());
    std::string ip;
    if (handle->id_ == id) {
        char text[INET_ADDRSTRLEN] = {};
        in_addr address{};
        address.s_addr = handle->peer_;
        inet_ntop(AF_INET, &address, text, sizeof text);
        ip = text;
    }
    return ip;
}

void _Server::PostDisconnect(SHandle* handle) {
    auto* record = new SOverlapped(IO_DISCONNECT, handle);
    const int error = handle->Port()->PostDisconnect(handle, record);
    if (error == 0) {
        return;  // its completion follows
    }
    delete record;
    SLockHold hold(handle->HandleLock());
    if (handle->state_ == HS_ACCEPT_DISCONNECTING) {
        // An accept that never connected is given up without telling anyone.
        handle->state_ = HS_ACCEPT_DISCONNECTED;
    } else {
        handle->CloseSocket(true);
        handle->state_ = HS_DISCONNECTED;
    }
    DoClose(handle->id_);
}

void _Server::DoClose(unsigned int id) {
    SHandle* handle = GetHandle(id);
    if (handle == nullptr) {
        return;
    }
    CloseNotices notices;  // the outermost one when a caller had none
    SLockHold hold(handle->HandleLock());
    if (handle->id_ != id) {
        return;
    }
    bool release = false;
    bool notify = false;
    switch (handle->state_) {
        case HS_ACCEPTING:
            handle->state_ = HS_ACCEPT_DISCONNECTING;
            PostDisconnect(handle);
            break;
        case HS_CONNECTED:
            handle->state_ = HS_DISCONNECTING;
            PostDisconnect(handle);
            break;
        case HS_ACCEPT_DISCONNECTED:
            release = true;
            break;
        case HS_DISCONNECTED:
        case HS_CLOSED:
            release = handle->pending_ == 0;
            notify = release;
            break;
        default:
            break;  // a completion is still to come
    }
    if (release) {
        pool_->Put(handle);
        {
            SLockHold map(mapLock_);
            handles_.erase(id);
        }
        if (notify) {
            // Given by the thread's outermost network entry, with no lock held; that
            // entry is inside CloseAll's reach (a callback it waits for, or CloseAll's
            // own thread), so this object is still whole then.
            owedCloses.emplace_back(this, id);
        }
    }
}

void _Server::AcceptDone(bool ok, SHandle* handle, SOverlapped* record) {
    if (!ok) {
        const int error = record->error;
        delete record;
        // Owed while the handle still holds its place in the map, so CloseAll cannot
        // have returned yet.
        if (started_.load()) {
            if (error == EMFILE || error == ENFILE) {
                NoteStarved(error);
            }
            OweAccept();
        }
        SLockHold hold(handle->HandleLock());
        DropAccept(handle);
        return;
    }
    if (!PostAccept() && started_.load()) {
        OweAccept();
    }
    {
        std::lock_guard<std::mutex> hold(retryMutex_);
        retryDelay_ = kRetryFirstMilliseconds;
    }
    unsigned int id = 0;
    {
        SLockHold hold(handle->HandleLock());
        id = handle->id_;
        const in_addr_t peer = record->peer.sin_addr.s_addr;
        const int error = net_->Port().Associate(handle, std::move(record->accepted));
        if (error != 0) {
            delete record;
            DropAccept(handle);
            return;
        }
        handle->peer_ = peer;
        handle->state_ = HS_CONNECTED;
        handle->pending_ = 1;
    }

    OnConnect(id);  // without any lock held

    SLockHold hold(handle->HandleLock());
    bool posted = false;
    if (handle->id_ == id && handle->state_ == HS_CONNECTED && started_.load()) {
        record->SetRecv(handle->recvBuffer_, SHandle::kPage);
        const int post = handle->Port()->PostRecv(handle, record);
        posted = post == 0;
        if (post == ENOBUFS || post == ENOMEM) {
            Printer()->Print("_Server::WorkThreadCallback 发送IO过多,当前值=%d",
                             net_->PendingSends());
        }
    }
    if (!posted) {
        delete record;
        --handle->pending_;
        if (handle->state_ == HS_CONNECTED) {
            // Stopped meanwhile (CloseAll may have copied the map before this id was up).
            handle->state_ = HS_CLOSED;
            handle->CloseSocket(true);
        }
        DoClose(id);
    }
}

void _Server::WorkThreadCallback(int ok, unsigned int bytes, SHandle* handle, SOverlapped* record) {
    busy_.fetch_add(1);
    {
        CloseNotices notices;  // given here, after every lock of the callback is let go
        Dispatch(ok, bytes, handle, record);
    }
    busy_.fetch_sub(1);  // the last touch of this object
}

void _Server::Dispatch(int ok, unsigned int bytes, SHandle* handle, SOverlapped* record) {
    const emIOType type = record->type_;
    if (type == IO_SEND) {
        net_->DelSendIO();
    }
    if (type == IO_ACCEPT) {
        AcceptDone(ok != 0, handle, record);
        return;
    }
    if (type == IO_CONNECT) {
        return;
    }
    SLockHold hold(handle->HandleLock());
    const unsigned int id = handle->id_;
    if (type == IO_DISCONNECT) {
        delete record;
        if (ok == 0 && handle->state_ == HS_DISCONNECTING) {
            handle->state_ = HS_CONNECTED;  // the next close step tries again
        } else {
            handle->state_ =
                handle->state_ == HS_DISCONNECTING ? HS_DISCONNECTED : HS_ACCEPT_DISCONNECTED;
        }
        DoClose(id);
        return;
    }
    if (ok == 0 || bytes == 0) {
        if (type == IO_SEND) {
            SendCompleted(handle, record);
        } else {
            --handle->pending_;
        }
        delete record;
        DoClose(id);
        return;
    }
    if (type == IO_SEND) {
        SendCompleted(handle, record);
        delete record;
        if (handle->state_ != HS_CONNECTED) {
            DoClose(id);
        }
        return;
    }
    // IO_RECV with data: the receive step.
    bool posted = false;
    if (handle->state_ == HS_CONNECTED) {
        handle->held_ += bytes;
        OnRecv(handle);
        posted =
            RepostReceive(handle, record, net_, "_Server::WorkThreadCallback 发送IO过多,当前值=%d");
    }
    if (!posted) {
        delete record;
        --handle->pending_;
        DoClose(id);
    }
}

void _Server::CloseAll() {
    if (!started_.exchange(false)) {
        return;
    }
    StopRetry();
    // The posted accepts fail now and give their handles back without a word.
    net_->Port().Close(&listener_);
    std::vector<unsigned int> ids;
    {
        SLockHold map(mapLock_);
        for (auto& entry : handles_) {
            ids.push_back(entry.first);
        }
    }
    for (unsigned int id : ids) {
        CloseHandle(id);
    }
    for (;;) {
        if (HandleCount() == 0 && busy_.load() == 0) {
            break;
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    port_ = 0;
    queue_->DeleteMsg(this);
    Printer()->Print("关闭完成");
}

}  // namespace Talvik
