#pragma once
// The network layer under every TCP link: the completion port and its worker threads,
// the process-wide count of send records, the links that hold them, the owners of links
// and listeners (closed in order at the stop), connection ids and the 1 MiB buffer in
// which the main thread builds outgoing frames. The counters are atomic; sendLinksLock_
// guards sendLinks_ and is taken after a handle's lock, never before (the throttle only
// tries a handle's lock under it); ownersLock_ guards owners_. The send buffer belongs
// to the main thread; Init, Stop and the destructor to the owner's thread.

#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "framework/foundation/slock.h"
#include "framework/platform/completion_port.h"
#include "framework/runtime/loop/thread.h"

namespace Talvik {

class SHandle;
class SOverlapped;

// The owner of a connection handle: workers hand it every completion of its handles.
class SNet {
  public:
    SNet() = default;
    SNet(const SNet&) = delete;
    SNet& operator=(const SNet&) = delete;
    virtual ~SNet() = default;
    virtual void WorkThreadCallback(int ok, unsigned int bytes, SHandle* handle,
                                    SOverlapped* record) = 0;
    // The network layer's stop, while its workers still run: ends every link and listener
    // of this owner and returns once no worker uses it. A link with output still queued
    // may keep it until flushDeadline, in NetHelper::SteadyMilliseconds (a peer link's
    // last saves must not be dropped).
    virtual void CloseAtExit(uint64_t /*flushDeadline*/) {}
    // The network layer is destroyed before this owner (at exit, a singleton first used
    // inside another's constructor goes first): after CloseAtExit, the owner must not
    // reach the layer again, not even to leave its list.
    virtual void OnNetGone() {}
};

class NetHelper;

// One completion worker.
class NetMainThread : public Thread {
  public:
    explicit NetMainThread(platform::CompletionPort* port) : port_(port) {}
    void Run() override;

  private:
    platform::CompletionPort* port_;
};

class NetHelper {
  public:
    static constexpr uint32_t kSendBufferSize = 0x100000;
    // Send records (8 KiB each) alive in the process before the sending thread waits.
    static constexpr int kMaxPendingSends = 100000;
    // How long, in 1 ms steps, the throttle waits for the network to drain before it
    // disconnects the link that holds the most records, and how many it may drop for
    // one send before it lets the send through anyway: it never waits without end.
    static constexpr int kThrottleSteps = 50;
    static constexpr int kThrottleMaxDrops = 8;
    // A link that would hold more than this, in bytes or in records at their full cost,
    // is disconnected.
    static constexpr uint64_t kDefaultSendQueueLimit = 64ull << 20;
    // Keep-alive: the first probe after 7 s of silence, then one a second.
    static constexpr int kKeepAliveIdleSeconds = 7;
    static constexpr int kKeepAliveIntervalSeconds = 1;
    static constexpr int kKeepAliveProbes = 10;
    // At the stop: how long the links' queued output may take to leave, all links together,
    // unless set otherwise.
    static constexpr int kExitFlushMilliseconds = 5000;

    NetHelper();
    // Stops the workers after every completion queued before.
    ~NetHelper();
    NetHelper(const NetHelper&) = delete;
    NetHelper& operator=(const NetHelper&) = delete;

    // Opens the port and starts the workers (twice the processors when 0). Once.
    void Init(int workers = 0);
    bool IsInit() const { return !workers_.empty(); }
    // Closes every link and listener still open on this layer (newest owner first, the
    // links' queued output flushed within the exit flush time), then ends and joins the
    // workers after every completion queued before. The owner's thread; the destructor
    // does it when nobody did. Owners destroyed later find nothing left to wait for.
    void Stop();

    // Every connection owner on this layer is listed from its construction to its
    // destruction, so the stop can close it while workers are left to complete its
    // operations. Any thread.
    void AddOwner(SNet* owner);
    void RemoveOwner(SNet* owner);

    platform::CompletionPort& Port() { return port_; }
    // Main thread only: frames are built here and handed on before the builder returns.
    char* GetSendBuffer() { return sendBuffer_.get(); }

    // Counts n more send records. While more than the maximum are alive it waits in
    // 1 ms steps; when the network does not drain within kThrottleSteps, it disconnects
    // the link holding the most records (printed) instead of waiting on it. Callers
    // hold no lock while they call it.
    void AddSendIO(int n = 1);
    void DelSendIO(int n = 1) { pendingSends_.fetch_sub(n, std::memory_order_relaxed); }
    int PendingSends() const { return pendingSends_.load(std::memory_order_relaxed); }
    int MaxPendingSends() const { return maxPendingSends_.load(std::memory_order_relaxed); }
    void SetMaxPendingSends(int records) { maxPendingSends_.store(records); }

    // The links that hold send records, for the throttle. Requires: the handle's lock
    // held.
    void TrackSendLink(SHandle* handle);
    void UntrackSendLink(SHandle* handle);

    // Ids start at 1 and skip 0 when the counter wraps.
    unsigned int NewHandleId();
    void SetNextHandleIdForTest(unsigned int next) { handleId_.store(next); }

    // The owner's thread, before Stop.
    void SetExitFlushMilliseconds(int milliseconds) { exitFlushMilliseconds_ = milliseconds; }

    uint64_t SendQueueLimit() const { return sendQueueLimit_.load(std::memory_order_relaxed); }
    void SetSendQueueLimit(uint64_t bytes) { sendQueueLimit_.store(bytes); }

    // Clears the workers' running flags without waking them. Nothing calls it.
    void ClearRunAll();

    // Milliseconds on the steady clock, for deadlines of waits (never a time of day).
    static uint64_t SteadyMilliseconds();

    // Keep-alive, no delay, address reuse: every outgoing and listening socket.
    static void SetStandardOptions(int fd);

  private:
    // Resets the link holding the most records; false when none could be taken now.
    bool DropWorstLink();

    platform::CompletionPort port_;
    std::atomic<int> pendingSends_{0};
    std::atomic<int> maxPendingSends_{kMaxPendingSends};
    SLock sendLinksLock_;
    std::unordered_set<SHandle*> sendLinks_;  // guarded by sendLinksLock_
    std::vector<std::unique_ptr<NetMainThread>> workers_;
    std::atomic<unsigned int> handleId_{0};
    std::atomic<uint64_t> sendQueueLimit_{kDefaultSendQueueLimit};
    std::unique_ptr<char[]> sendBuffer_;
    int exitFlushMilliseconds_ = kExitFlushMilliseconds;  // the owner's thread only
    SLock ownersLock_;
    std::vector<SNet*> owners_;  // guarded by ownersLock_
};

}  // namespace Talvik
