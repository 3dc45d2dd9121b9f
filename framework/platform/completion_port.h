#pragma once
// Our completion port over epoll: sockets are associated with caller-owned handles,
// operations are posted with caller-owned records, and worker threads hand each
// finished operation to one callback (ok, bytes, handle, record). One worker at a time
// waits in epoll and serves the sockets it is woken for itself (a receive posted again
// from a callback reads at once when bytes are likely waiting); the others sleep until
// completions are queued for them. Any thread may post and close; Start and Stop
// belong to the owner's thread. Each socket's state is guarded by its own mutex (see
// channel_table.h); the callback never runs under a lock of the port, so callers may
// hold their own locks while they post or close.

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "framework/platform/channel_table.h"
#include "framework/platform/completion_queue.h"
#include "framework/platform/io_handle.h"
#include "framework/platform/io_record.h"
#include "framework/platform/unique_fd.h"

namespace Talvik::platform {

class CompletionPort {
  public:
    // Runs on a worker for every completion, failures included. The handle is the one
    // the operation was posted on (for an accept: the listener).
    using Callback =
        std::function<void(bool ok, uint32_t bytes, IoHandle* handle, IoRecord* record)>;

    CompletionPort();
    // Stops the workers. Sockets still associated are closed without completions.
    ~CompletionPort();
    CompletionPort(const CompletionPort&) = delete;
    CompletionPort& operator=(const CompletionPort&) = delete;

    // Twice the processor count: workers also wait in callbacks that take locks.
    static int DefaultWorkerCount();

    // Creates the epoll fd and the eventfd (first start only) and `workers` threads.
    // 0 or errno (EALREADY when running, EINVAL for no workers).
    int Start(int workers, Callback callback);
    // One empty completion per worker; each worker leaves on its own, after every
    // completion queued before it. Joins them. Not from a worker. Sockets stay
    // associated; what they complete meanwhile waits for the next Start.
    void Stop();
    bool IsStarted() const { return !workers_.empty(); }

    // For owners that run the workers on threads of their own: Open prepares the port
    // (0 or errno) without starting a thread; each RunWorker call serves completions
    // on the calling thread until it takes an empty completion, and PostExit queues
    // `count` of those. Not to be mixed with Start on one port.
    int Open(Callback callback);
    void RunWorker() { WorkerLoop(); }
    void PostExit(int count);

    // Every Post* returns 0 when a completion will follow, or an errno and then no
    // completion follows and the record is the caller's again. Before the first Start
    // they return ESHUTDOWN; on a handle that is not associated, EBADF (ENOTCONN for
    // a disconnect).

    // Takes the socket over, makes it non-blocking and close-on-exec. On failure the
    // socket is closed. EISCONN when the handle is associated already.
    int Associate(IoHandle* handle, UniqueFd fd);
    // At most one per handle (EALREADY). Completes with n >= 1 bytes, ok with 0 bytes
    // at end of stream, or a failure. Posted from a callback of this port, it may read
    // at once; that completion is delivered after the callback has returned.
    int PostRecv(IoHandle* handle, IoRecord* record);
    // 1 to kMaxSendBytes bytes (EMSGSIZE). Any number per handle: the bytes leave in
    // post order and each completes once all of its bytes are in the kernel. After a
    // failed send every later send of the handle fails too, so the peer never sees
    // a stream with a hole in it. With doneAtOnce given, a send whose bytes all went
    // into the kernel inside this call sets it and then no completion follows: the
    // record is the caller's again.
    int PostSend(IoHandle* handle, IoRecord* record, bool* doneAtOnce = nullptr);
    // Non-blocking connect; the completion says what SO_ERROR said.
    int PostConnect(IoHandle* handle, IoRecord* record, const sockaddr_in& address);
    // On a listening socket. Each accepted connection goes to the oldest accept record
    // (record->accepted, record->peer).
    int PostAccept(IoHandle* listener, IoRecord* record);
    // Shuts the socket down and closes it as Close does, then completes ok.
    int PostDisconnect(IoHandle* handle, IoRecord* record);
    // Takes the socket out of epoll, closes it and fails every operation still pending
    // on the handle, once each, with ECANCELED, through the workers (never from inside
    // this call). Nothing on a handle that is not associated. The handle may be
    // associated again at once.
    void Close(IoHandle* handle);
    // The bytes of the socket's stream its peer has not acknowledged yet (sent or not),
    // read under the socket's lock so the number cannot name another socket: 0 or
    // errno (EBADF once the socket is closed: the count at its close is on the handle).
    int Unacknowledged(IoHandle* handle, uint64_t* bytes);
    // Queues a completion made up by the caller; record->kind and record->error stay
    // as the caller set them.
    int PostUser(IoHandle* handle, IoRecord* record, bool ok, uint32_t bytes);

    // Test hooks. The next `times` posts of `kind` fail with `error` (no completion).
    void FailNextPostForTest(IoKind kind, int error, int times = 1);
    // The next send() the port makes, on any socket, fails with `error` as if the
    // kernel had refused the bytes: a fault inside the layer, after the post.
    void FailNextSendCallForTest(int error);
    // Completions of `kind` are parked from now on, until ReleaseHeldForTest.
    void HoldCompletionsForTest(IoKind kind);
    // Waits until `count` completions are parked; false after timeout_ms.
    bool WaitHeldForTest(size_t count, int timeout_ms);
    // Ends every hold and queues what was parked.
    void ReleaseHeldForTest();
    // Records the length of every accepted PostSend from now on; Take returns them.
    void RecordSendsForTest();
    std::vector<uint32_t> TakeSentLengthsForTest();
    // send() calls that took only part of what was offered.
    uint64_t PartialWritesForTest() const { return partialWrites_.load(); }

  private:
    // Completions a worker takes from the queue at once.
    static constexpr size_t kBatch = 64;
    // Events one poll takes.
    static constexpr int kPollEvents = 32;
    // Workers waiting in epoll at once; the others sleep until completions are queued.
    // One: a second poller only makes the wake-ups alternate between threads.
    static constexpr int kMaxPollers = 1;
    // Polls without waiting before the poller sleeps in epoll.
    static constexpr int kQuickPolls = 32;
    // Receives a worker reads at once, one after the other, before it leaves the
    // socket to epoll.
    static constexpr int kMaxQuickReads = 16;

    void WorkerLoop();
    void DeliverAll(const std::vector<Completion>& batch);
    int OpenEpoll();
    void Service(uint64_t token, std::vector<Completion>* done);
    void Deliver(const Completion& completion);

    // The handle's channel, locked, or null (unlocked) when it is not associated.
    Channel* LockChannel(IoHandle* handle, std::unique_lock<std::mutex>* lock);
    // Requires: channel->mutex held; the channel open.
    void RunReadyIo(Channel* channel, std::vector<Completion>* done);
    // Requires: channel->mutex held; the channel open.
    void RunSends(Channel* channel, std::vector<Completion>* done);
    // Requires: channel->mutex held; the channel open.
    void Rearm(Channel* channel);
    // Requires: channel->mutex held; the channel open.
    void CloseLocked(Channel* channel, std::vector<Completion>* failed);

    int TakeInjectedFailure(IoKind kind);
    // send() on the socket, or the failure a test injected.
    ssize_t SendOnce(int fd, const char* bytes, uint32_t n);

    Callback callback_;  // set by Start before the workers exist
    UniqueFd epoll_;
    CompletionQueue queue_;
    ChannelTable channels_;
    std::vector<std::thread> workers_;  // owner's thread only

    std::atomic<int> failNext_[kIoKindCount];
    std::atomic<int> failLeft_[kIoKindCount];
    std::atomic<int> failNextSendCall_{0};
    std::atomic<uint32_t> holdMask_{0};
    std::mutex heldMutex_;
    std::condition_variable heldChanged_;
    std::vector<Completion> held_;  // guarded by heldMutex_
    std::mutex sentMutex_;
    std::atomic<bool> recordSent_{false};
    std::vector<uint32_t> sentLengths_;  // guarded by sentMutex_
    std::atomic<uint64_t> partialWrites_{0};
};

}  // namespace Talvik::platform
