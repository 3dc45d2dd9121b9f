#include "framework/platform/completion_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "framework/platform/socket_options.h"

namespace Talvik::platform {

namespace {

// Slot indexes stay below 2^20, so this token never names a socket.
constexpr uint64_t kQueueToken = ~uint64_t{0};

uint64_t MakeToken(uint32_t index, uint32_t generation) {
    return (uint64_t{generation} << 32) | index;
}

Completion Succeeded(IoHandle* handle, IoRecord* record, uint32_t bytes) {
    record->error = 0;
    return Completion{true, bytes, handle, record};
}

Completion Failed(IoHandle* handle, IoRecord* record, int error) {
    record->error = error;
    return Completion{false, 0, handle, record};
}

bool WouldBlock(int error) {
    return error == EAGAIN || error == EWOULDBLOCK;
}

// The port whose worker loop runs on this thread, and the completions of receives
// its callbacks posted again and that found bytes at once: they are delivered on
// this thread right after the callback that posted them, never inside the post.
struct WorkerContext {
    const CompletionPort* port = nullptr;
    std::vector<Completion> local;
    int quickReads = 0;  // reads at once since the worker last took a completion
};
thread_local WorkerContext tlsWorker;

class WorkerScope {
  public:
    explicit WorkerScope(const CompletionPort* port) { tlsWorker.port = port; }
    ~WorkerScope() {
        tlsWorker.port = nullptr;
        tlsWorker.local.clear();
    }
};

}  // namespace

CompletionPort::CompletionPort() {
    for (auto& error : failNext_) {
        error.store(0);
    }
    for (auto& left : failLeft_) {
        left.store(0);
    }
}

CompletionPort::~CompletionPort() {
    Stop();
}

int CompletionPort::DefaultWorkerCount() {
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 2 : static_cast<int>(cores) * 2;
}

int CompletionPort::Start(int workers, Callback callback) {
    if (IsStarted()) {
        return EALREADY;
    }
    if (workers < 1 || !callback) {
        return EINVAL;
    }
    if (int error = OpenEpoll()) {
        return error;
    }
    callback_ = std::move(callback);
    workers_.reserve(workers);
    for (int i = 0; i < workers; ++i) {
        workers_.emplace_back([this] { WorkerLoop(); });
    }
    return 0;
}

int CompletionPort::OpenEpoll() {
    if (epoll_.Valid()) {
        return 0;
    }
    UniqueFd epoll(epoll_create1(EPOLL_CLOEXEC));
    if (!epoll.Valid()) {
        return errno;
    }
    if (int error = queue_.Open()) {
        return error;
    }
    // Level-triggered: the eventfd stays readable until a poller consumes the signal;
    // only the few pollers wait on it, sleeping workers are woken by the queue.
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = kQueueToken;
    if (epoll_ctl(epoll.Get(), EPOLL_CTL_ADD, queue_.Fd(), &event) != 0) {
        return errno;
    }
    epoll_ = std::move(epoll);
    return 0;
}

int CompletionPort::Open(Callback callback) {
    if (IsStarted() || epoll_.Valid()) {
        return EALREADY;
    }
    if (!callback) {
        return EINVAL;
    }
    if (int error = OpenEpoll()) {
        return error;
    }
    callback_ = std::move(callback);
    return 0;
}

void CompletionPort::PostExit(int count) {
    if (count > 0) {
        queue_.PushAll(std::vector<Completion>(static_cast<size_t>(count)));
    }
}

void CompletionPort::Stop() {
    if (!IsStarted()) {
        return;
    }
    // Each worker leaves on the first empty completion it takes and takes no other,
    // so one per worker stops them all.
    queue_.PushAll(std::vector<Completion>(workers_.size()));
    for (auto& worker : workers_) {
        worker.join();
    }
    workers_.clear();
}

void CompletionPort::WorkerLoop() {
    WorkerScope scope(this);
    std::vector<Completion> batch;
    batch.reserve(kBatch);
    epoll_event events[kPollEvents];
    for (;;) {
        const CompletionQueue::Turn turn = queue_.Next(&batch, kBatch, kMaxPollers);
        if (turn == CompletionQueue::Turn::kExit) {
            return;
        }
        if (turn == CompletionQueue::Turn::kDeliver) {
            DeliverAll(batch);
            continue;
        }
        // A few quick looks before sleeping: under load the next event is usually a
        // moment away, and a poller found awake spares the sender a wake-up.
        int count = 0;
        for (int look = 0; look < kQuickPolls && count == 0; ++look) {
            count = epoll_wait(epoll_.Get(), events, kPollEvents, 0);
        }
        if (count == 0) {
            count = epoll_wait(epoll_.Get(), events, kPollEvents, -1);
        }
        queue_.DonePolling();
        if (count <= 0) {
            continue;  // EINTR
        }
        // The I/O of every ready socket first, under each socket's own mutex; then
        // this worker serves the first socket's completions and hands the others to
        // workers that are free.
        size_t firstSocket = 0;
        for (int i = 0; i < count; ++i) {
            if (events[i].data.u64 == kQueueToken) {
                queue_.ClearSignal();
                continue;
            }
            Service(events[i].data.u64, &batch);
            if (firstSocket == 0) {
                firstSocket = batch.size();
            }
        }
        if (batch.size() > firstSocket) {
            queue_.PushRange(batch.data() + firstSocket, batch.size() - firstSocket);
            batch.resize(firstSocket);
        }
        DeliverAll(batch);
    }
}

void CompletionPort::DeliverAll(const std::vector<Completion>& batch) {
    std::vector<Completion>& local = tlsWorker.local;
    for (const Completion& completion : batch) {
        tlsWorker.quickReads = 0;
        Deliver(completion);
        // Receives the callbacks posted again and that found bytes at once.
        for (size_t i = 0; i < local.size(); ++i) {
            const Completion next = local[i];
            Deliver(next);
        }
        local.clear();
    }
}

void CompletionPort::Service(uint64_t token, std::vector<Completion>* done) {
    Channel* channel = channels_.Find(static_cast<uint32_t>(token));
    if (channel == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(channel->mutex);
    if (!channel->open || channel->generation != static_cast<uint32_t>(token >> 32)) {
        return;  // an event of a socket closed since
    }
    // The event disarmed the socket (EPOLLONESHOT). Whatever is still pending after
    // this pass arms it again.
    channel->armed = 0;
    RunReadyIo(channel, done);
    Rearm(channel);
}

void CompletionPort::Deliver(const Completion& completion) {
    uint32_t bit = 1u << static_cast<uint32_t>(completion.record->kind);
    if ((holdMask_.load() & bit) != 0) {
        std::lock_guard<std::mutex> lock(heldMutex_);
        held_.push_back(completion);
        heldChanged_.notify_all();
        return;
    }
    callback_(completion.ok, completion.bytes, completion.handle, completion.record);
}

Channel* CompletionPort::LockChannel(IoHandle* handle, std::unique_lock<std::mutex>* lock) {
    uint64_t token = handle->token_.load(std::memory_order_acquire);
    if (token == 0) {
        return nullptr;
    }
    Channel* channel = channels_.Find(static_cast<uint32_t>(token));
    if (channel == nullptr) {
        return nullptr;
    }
    *lock = std::unique_lock<std::mutex>(channel->mutex);
    if (!channel->open || channel->generation != static_cast<uint32_t>(token >> 32)) {
        lock->unlock();
        return nullptr;
    }
    return channel;
}

void CompletionPort::RunReadyIo(Channel* channel, std::vector<Completion>* done) {
    int fd = channel->fd.Get();
    IoHandle* handle = channel->handle;
    if (channel->connect != nullptr) {
        // Events can be stale, so ask the socket itself whether the connect ended.
        pollfd check{fd, POLLOUT, 0};
        if (poll(&check, 1, 0) <= 0 || check.revents == 0) {
            return;  // still connecting; nothing else moves before it ends
        }
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
            error = errno;
        }
        IoRecord* record = std::exchange(channel->connect, nullptr);
        done->push_back(error == 0 ? Succeeded(handle, record, 0) : Failed(handle, record, error));
    }
    while (!channel->accepts.Empty()) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        int accepted =
            accept4(fd, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0) {
            IoRecord* record = channel->accepts.Pop();
            record->accepted.Reset(accepted);
            record->peer = peer;
            done->push_back(Succeeded(handle, record, 0));
            continue;
        }
        int error = errno;
        if (error == EINTR || error == ECONNABORTED) {
            continue;  // that peer gave up; the next one may be waiting
        }
        if (!WouldBlock(error)) {
            // Out of descriptors or memory: the owner decides when to try again.
            done->push_back(Failed(handle, channel->accepts.Pop(), error));
        }
        break;
    }
    while (channel->recv != nullptr) {
        IoRecord* record = channel->recv;
        ssize_t received = recv(fd, record->buffer, record->length, MSG_DONTWAIT);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received < 0 && WouldBlock(errno)) {
            break;
        }
        channel->recv = nullptr;
        channel->recv_full = received == static_cast<ssize_t>(record->length);
        done->push_back(received >= 0 ? Succeeded(handle, record, static_cast<uint32_t>(received))
                                      : Failed(handle, record, errno));
    }
    RunSends(channel, done);
}

void CompletionPort::RunSends(Channel* channel, std::vector<Completion>* done) {
    while (!channel->sends.Empty() && channel->send_error == 0) {
        IoRecord* record = channel->sends.Front();
        uint32_t left = record->length - record->sent;
        ssize_t sent = SendOnce(channel->fd.Get(), record->buffer + record->sent, left);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent < 0 && WouldBlock(errno)) {
            return;
        }
        if (sent <= 0) {
            channel->send_error = sent < 0 ? errno : EPIPE;
            break;
        }
        record->sent += static_cast<uint32_t>(sent);
        if (record->sent < record->length) {
            partialWrites_.fetch_add(1);
            continue;  // the rest goes when the kernel takes more
        }
        channel->sends.Pop();
        done->push_back(Succeeded(channel->handle, record, record->length));
    }
    // A send failed: none of the queued ones may go out behind the gap.
    while (channel->send_error != 0 && !channel->sends.Empty()) {
        done->push_back(Failed(channel->handle, channel->sends.Pop(), channel->send_error));
    }
}

void CompletionPort::Rearm(Channel* channel) {
    uint32_t wanted = 0;
    if (channel->connect != nullptr) {
        wanted = EPOLLOUT;
    } else {
        if (channel->recv != nullptr || !channel->accepts.Empty()) {
            wanted |= EPOLLIN;
        }
        if (!channel->sends.Empty()) {
            wanted |= EPOLLOUT;
        }
    }
    // A worker may hold an event that already disarmed the socket while `armed`
    // still shows it; that worker runs every pending operation and arms again after
    // us, so trusting `armed` here never loses a wake-up.
    if (wanted == 0 || (channel->armed & wanted) == wanted) {
        return;
    }
    uint64_t token = channel->handle->token_.load(std::memory_order_relaxed);
    epoll_event event{};
    event.events = wanted | EPOLLONESHOT;
    event.data.u64 = token;
    if (epoll_ctl(epoll_.Get(), EPOLL_CTL_MOD, channel->fd.Get(), &event) == 0) {
        channel->armed = wanted;
    }
}

int CompletionPort::Associate(IoHandle* handle, UniqueFd fd) {
    if (handle == nullptr || !fd.Valid()) {
        return EINVAL;
    }
    if (!epoll_.Valid()) {
        return ESHUTDOWN;
    }
    if (handle->IsAssociated()) {
        return EISCONN;
    }
    int flags = fcntl(fd.Get(), F_GETFL);
    if (flags < 0 || fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        fcntl(fd.Get(), F_SETFD, FD_CLOEXEC) != 0) {
        return errno;
    }
    uint32_t index = 0;
    Channel* channel = channels_.Acquire(&index);
    if (channel == nullptr) {
        return EMFILE;
    }
    std::lock_guard<std::mutex> lock(channel->mutex);
    channel->generation = channel->generation + 1 == 0 ? 1 : channel->generation + 1;
    uint64_t token = MakeToken(index, channel->generation);
    // Registered disarmed: the first post arms it.
    epoll_event event{};
    event.events = EPOLLONESHOT;
    event.data.u64 = token;
    if (epoll_ctl(epoll_.Get(), EPOLL_CTL_ADD, fd.Get(), &event) != 0) {
        int error = errno;
        channels_.Release(index);
        return error;
    }
    channel->open = true;
    channel->armed = 0;
    channel->send_error = 0;
    channel->recv_full = false;
    channel->handle = handle;
    handle->unacknowledgedAtClose_.store(-1, std::memory_order_release);
    handle->fd_.store(fd.Get(), std::memory_order_release);
    channel->fd = std::move(fd);
    handle->token_.store(token, std::memory_order_release);
    return 0;
}

int CompletionPort::PostRecv(IoHandle* handle, IoRecord* record) {
    if (int error = TakeInjectedFailure(IoKind::kRecv)) {
        return error;
    }
    if (handle == nullptr || record == nullptr || record->buffer == nullptr ||
        record->length == 0) {
        return EINVAL;
    }
    if (!epoll_.Valid()) {
        return ESHUTDOWN;
    }
    std::unique_lock<std::mutex> lock;
    Channel* channel = LockChannel(handle, &lock);
    if (channel == nullptr) {
        return EBADF;
    }
    if (channel->recv != nullptr) {
        return EALREADY;
    }
    record->kind = IoKind::kRecv;
    if (channel->recv_full && tlsWorker.port == this && tlsWorker.quickReads < kMaxQuickReads) {
        // The last receive filled its room, so more bytes are likely waiting: read
        // them on this worker now instead of a round through epoll. Bounded, so one
        // busy socket cannot keep its worker from the others for long.
        ++tlsWorker.quickReads;
        ssize_t received = 0;
        do {
            received = recv(channel->fd.Get(), record->buffer, record->length, MSG_DONTWAIT);
        } while (received < 0 && errno == EINTR);
        if (received >= 0 || !WouldBlock(errno)) {
            channel->recv_full = received == static_cast<ssize_t>(record->length);
            tlsWorker.local.push_back(
                received >= 0 ? Succeeded(handle, record, static_cast<uint32_t>(received))
                              : Failed(handle, record, errno));
            return 0;
        }
        channel->recv_full = false;
    }
    channel->recv = record;
    Rearm(channel);
    return 0;
}

int CompletionPort::PostSend(IoHandle* handle, IoRecord* record, bool* doneAtOnce) {
    if (doneAtOnce != nullptr) {
        *doneAtOnce = false;
    }
    if (int error = TakeInjectedFailure(IoKind::kSend)) {
        return error;
    }
    if (handle == nullptr || record == nullptr || record->buffer == nullptr ||
        record->length == 0) {
        return EINVAL;
    }
    if (record->length > kMaxSendBytes) {
        return EMSGSIZE;
    }
    if (!epoll_.Valid()) {
        return ESHUTDOWN;
    }
    // Reused: a send is posted for every frame, and nothing in here posts again.
    thread_local std::vector<Completion> done;
    done.clear();
    {
        std::unique_lock<std::mutex> lock;
        Channel* channel = LockChannel(handle, &lock);
        if (channel == nullptr) {
            return EBADF;
        }
        if (recordSent_.load()) {
            std::lock_guard<std::mutex> sent_lock(sentMutex_);
            sentLengths_.push_back(record->length);
        }
        record->kind = IoKind::kSend;
        record->sent = 0;
        channel->sends.Push(record);
        // Write at once when nothing is ahead of it: the bytes leave without waiting
        // for a worker, and only the completion goes through the queue.
        if (channel->connect == nullptr && channel->sends.Front() == record) {
            RunSends(channel, &done);
        }
        Rearm(channel);
    }
    if (doneAtOnce != nullptr && !done.empty() && done.front().record == record &&
        done.front().ok) {
        // Nothing waits on this completion: the caller counts the send as done.
        *doneAtOnce = true;
        done.erase(done.begin());
    }
    queue_.PushAll(done);
    return 0;
}

int CompletionPort::PostConnect(IoHandle* handle, IoRecord* record, const sockaddr_in& address) {
    if (int error = TakeInjectedFailure(IoKind::kConnect)) {
        return error;
    }
    if (handle == nullptr || record == nullptr) {
        return EINVAL;
    }
    if (!epoll_.Valid()) {
        return ESHUTDOWN;
    }
    Completion now;
    {
        std::unique_lock<std::mutex> lock;
        Channel* channel = LockChannel(handle, &lock);
        if (channel == nullptr) {
            return EBADF;
        }
        if (channel->connect != nullptr) {
            return EALREADY;
        }
        record->kind = IoKind::kConnect;
        int result = 0;
        do {
            result = connect(channel->fd.Get(), reinterpret_cast<const sockaddr*>(&address),
                             sizeof address);
        } while (result != 0 && errno == EINTR);
        if (result != 0 && errno == EINPROGRESS) {
            channel->connect = record;
            Rearm(channel);
            return 0;
        }
        // Decided at once (loopback refuses at once): still a completion, as the
        // owners expect every connect to end in one.
        now = result == 0 ? Succeeded(handle, record, 0) : Failed(handle, record, errno);
    }
    queue_.Push(now);
    return 0;
}

int CompletionPort::PostAccept(IoHandle* listener, IoRecord* record) {
    if (int error = TakeInjectedFailure(IoKind::kAccept)) {
        return error;
    }
    if (listener == nullptr || record == nullptr) {
        return EINVAL;
    }
    if (!epoll_.Valid()) {
        return ESHUTDOWN;
    }
    std::unique_lock<std::mutex> lock;
    Channel* channel = LockChannel(listener, &lock);
    if (channel == nullptr) {
        return EBADF;
    }
    record->kind = IoKind::kAccept;
    record->accepted.Reset();
    record->peer = sockaddr_in{};
    channel->accepts.Push(record);
    Rearm(channel);
    return 0;
}

int CompletionPort::PostDisconnect(IoHandle* handle, IoRecord* record) {
    if (int error = TakeInjectedFailure(IoKind::kDisconnect)) {
        return error;
    }
    if (handle == nullptr || record == nullptr) {
        return EINVAL;
    }
    if (!epoll_.Valid()) {
        return ESHUTDOWN;
    }
    std::vector<Completion> done;
    {
        std::unique_lock<std::mutex> lock;
        Channel* channel = LockChannel(handle, &lock);
        if (channel == nullptr) {
            return ENOTCONN;
        }
        // Whatever was written is in the kernel already; the shutdown sends it with
        // the FIN unless the socket lingers with a zero time-out.
        shutdown(channel->fd.Get(), SHUT_RDWR);
        CloseLocked(channel, &done);
        record->kind = IoKind::kDisconnect;
        done.push_back(Succeeded(handle, record, 0));
    }
    queue_.PushAll(done);
    return 0;
}

void CompletionPort::Close(IoHandle* handle) {
    if (handle == nullptr) {
        return;
    }
    std::vector<Completion> failed;
    {
        std::unique_lock<std::mutex> lock;
        Channel* channel = LockChannel(handle, &lock);
        if (channel == nullptr) {
            return;
        }
        CloseLocked(channel, &failed);
    }
    queue_.PushAll(failed);
}

void CompletionPort::CloseLocked(Channel* channel, std::vector<Completion>* failed) {
    IoHandle* handle = channel->handle;
    uint64_t token = handle->token_.load(std::memory_order_relaxed);
    epoll_ctl(epoll_.Get(), EPOLL_CTL_DEL, channel->fd.Get(), nullptr);
    if (channel->connect != nullptr) {
        failed->push_back(Failed(handle, std::exchange(channel->connect, nullptr), ECANCELED));
    }
    if (channel->recv != nullptr) {
        failed->push_back(Failed(handle, std::exchange(channel->recv, nullptr), ECANCELED));
    }
    while (!channel->sends.Empty()) {
        failed->push_back(Failed(handle, channel->sends.Pop(), ECANCELED));
    }
    while (!channel->accepts.Empty()) {
        failed->push_back(Failed(handle, channel->accepts.Pop(), ECANCELED));
    }
    // The last moment the kernel can say how much of the stream the peer acknowledged
    // (it answers even for a connection that was reset): an owner that must resend
    // what never arrived reads it afterwards. Nothing can be written after this read,
    // since every send is made under the channel's mutex, which we hold.
    uint64_t unacknowledged = 0;
    handle->unacknowledgedAtClose_.store(
        UnacknowledgedBytes(channel->fd.Get(), &unacknowledged) == 0
            ? static_cast<int64_t>(unacknowledged)
            : -1,
        std::memory_order_release);
    // Every call on the descriptor is made under the channel's mutex, which we hold:
    // nobody is inside one, so the number can be given back now.
    channel->fd.Reset();
    channel->open = false;
    channel->armed = 0;
    channel->handle = nullptr;
    handle->fd_.store(-1, std::memory_order_release);
    handle->token_.store(0, std::memory_order_release);
    channels_.Release(static_cast<uint32_t>(token));
}

int CompletionPort::Unacknowledged(IoHandle* handle, uint64_t* bytes) {
    std::unique_lock<std::mutex> lock;
    Channel* channel = LockChannel(handle, &lock);
    if (channel == nullptr) {
        return EBADF;
    }
    return UnacknowledgedBytes(channel->fd.Get(), bytes);
}

int CompletionPort::PostUser(IoHandle* handle, IoRecord* record, bool ok, uint32_t bytes) {
    if (record == nullptr) {
        return EINVAL;
    }
    if (!epoll_.Valid()) {
        return ESHUTDOWN;
    }
    queue_.Push(Completion{ok, bytes, handle, record});
    return 0;
}

int CompletionPort::TakeInjectedFailure(IoKind kind) {
    auto& left = failLeft_[static_cast<int>(kind)];
    int n = left.load(std::memory_order_relaxed);
    while (n > 0) {
        if (left.compare_exchange_weak(n, n - 1))
            return failNext_[static_cast<int>(kind)].load();
    }
    return 0;
}

void CompletionPort::FailNextPostForTest(IoKind kind, int error, int times) {
    failNext_[static_cast<int>(kind)].store(error);
    failLeft_[static_cast<int>(kind)].store(error != 0 && times > 0 ? times : 0);
}

void CompletionPort::FailNextSendCallForTest(int error) {
    failNextSendCall_.store(error);
}

ssize_t CompletionPort::SendOnce(int fd, const char* bytes, uint32_t n) {
    if (failNextSendCall_.load(std::memory_order_relaxed) != 0) {
        if (int error = failNextSendCall_.exchange(0)) {
            errno = error;
            return -1;
        }
    }
    return send(fd, bytes, n, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void CompletionPort::HoldCompletionsForTest(IoKind kind) {
    holdMask_.fetch_or(1u << static_cast<uint32_t>(kind));
}

bool CompletionPort::WaitHeldForTest(size_t count, int timeout_ms) {
    std::unique_lock<std::mutex> lock(heldMutex_);
    return heldChanged_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return held_.size() >= count; });
}

void CompletionPort::ReleaseHeldForTest() {
    std::vector<Completion> held;
    {
        std::lock_guard<std::mutex> lock(heldMutex_);
        holdMask_.store(0);
        held.swap(held_);
    }
    queue_.PushAll(held);
}

void CompletionPort::RecordSendsForTest() {
    std::lock_guard<std::mutex> lock(sentMutex_);
    sentLengths_.clear();
    recordSent_.store(true);
}

std::vector<uint32_t> CompletionPort::TakeSentLengthsForTest() {
    std::lock_guard<std::mutex> lock(sentMutex_);
    return std::exchange(sentLengths_, {});
}

}  // namespace Talvik::platform
