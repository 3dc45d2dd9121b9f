#include "framework/runtime/net/net_helper.h"

#include <time.h>

#include <algorithm>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/platform/socket_options.h"
#include "framework/runtime/net/s_handle.h"

namespace Talvik {

void NetMainThread::Run() {
    port_->RunWorker();
}

NetHelper::NetHelper() : sendBuffer_(new char[kSendBufferSize]) {}

NetHelper::~NetHelper() {
    Stop();
    std::vector<SNet*> owners;
    {
        SLockHold hold(ownersLock_);
        owners.swap(owners_);
    }
    for (SNet* owner : owners) {
        owner->OnNetGone();
    }
}

void NetHelper::Stop() {
    if (workers_.empty())
        return;
    // The links and listeners first: their closes complete only through the workers, and
    // a link's queued output leaves only while they run.
    std::vector<SNet*> owners;
    {
        SLockHold hold(ownersLock_);
        owners = owners_;
    }
    const uint64_t deadline = SteadyMilliseconds() + exitFlushMilliseconds_;
    // Newest first, the order in which the process's singletons would have gone. The links
    // share one deadline: their output leaves side by side while each is waited for.
    for (auto owner = owners.rbegin(); owner != owners.rend(); ++owner) {
        (*owner)->CloseAtExit(deadline);
    }
    port_.PostExit(static_cast<int>(workers_.size()));
    for (auto& worker : workers_) {
        worker->StopThread();
    }
    workers_.clear();
}

void NetHelper::Init(int workers) {
    if (IsInit()) {
        return;
    }
    PrintSys* printer = SSingleton<PrintSys>::Instance();
    int error = 0;
    platform::UniqueFd probe = platform::CreateTcpSocket(&error);
    if (!probe.Valid()) {
        printer->SASSERT("NetHelper::NetHelper 创建套接字失败");
    }
    probe.Reset();
    // Every completion goes to the owner of the handle its record belongs to.
    error = port_.Open([](bool ok, uint32_t bytes, platform::IoHandle*, platform::IoRecord* io) {
        auto* record = static_cast<SOverlapped*>(io);
        SHandle* handle = record->handle_;
        handle->owner_->WorkThreadCallback(ok ? 1 : 0, bytes, handle, record);
    });
    if (error != 0) {
        printer->SASSERT("NetHelper::NetHelper 创建完成端口失败");
    }
    const int count = workers > 0 ? workers : platform::CompletionPort::DefaultWorkerCount();
    for (int i = 0; i < count; ++i) {
        workers_.push_back(std::make_unique<NetMainThread>(&port_));
        workers_.back()->StartThread(true, 0);
    }
    pendingSends_.store(0);
    handleId_.store(1);
}

void NetHelper::AddSendIO(int n) {
    // Steps counted, not a clock read: the wait must end even with the clock frozen.
    int steps = 0;
    int drops = 0;
    while (pendingSends_.load(std::memory_order_relaxed) > MaxPendingSends() &&
           drops < kThrottleMaxDrops) {
        if (steps >= kThrottleSteps) {
            // One stalled peer must not hold the sender: the worst link goes, and the
            // failures of its records bring the count down.
            if (DropWorstLink()) {
                ++drops;
                steps = 0;
            } else if (steps >= 2 * kThrottleSteps) {
                break;  // nothing to drop now: let this send through rather than hang
            }
        }
        timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
        ++steps;
    }
    pendingSends_.fetch_add(n, std::memory_order_relaxed);
}

void NetHelper::TrackSendLink(SHandle* handle) {
    SLockHold hold(sendLinksLock_);
    sendLinks_.insert(handle);
}

void NetHelper::UntrackSendLink(SHandle* handle) {
    SLockHold hold(sendLinksLock_);
    sendLinks_.erase(handle);
}

bool NetHelper::DropWorstLink() {
    SLockHold hold(sendLinksLock_);
    // A tracked handle lives: it leaves the set under this lock before it is freed.
    SHandle* worst = nullptr;
    int most = 0;
    for (SHandle* handle : sendLinks_) {
        if (!handle->IsAssociated()) {
            continue;  // dropped already: its records are failing through the workers
        }
        const int records = handle->sendRecords_.load(std::memory_order_relaxed);
        if (records > most) {
            worst = handle;
            most = records;
        }
    }
    if (worst == nullptr) {
        return false;
    }
    // Only tried: a worker holding the handle's lock may be waiting for this one.
    SLockTryHold held(worst->HandleLock());
    if (!held.Held()) {
        return false;
    }
    Printer()->Print(
        "NetHelper::AddSendIO 发送IO过多,当前值=%d,断开积压最多的连接(%d个发送块,%llu字节)",
        PendingSends(), most, static_cast<unsigned long long>(worst->queuedBytes_.load()));
    // Every operation of the link fails now; its owner closes it as for a lost peer.
    worst->CloseSocket(true);
    return true;
}

void NetHelper::AddOwner(SNet* owner) {
    SLockHold hold(ownersLock_);
    owners_.push_back(owner);
}

void NetHelper::RemoveOwner(SNet* owner) {
    SLockHold hold(ownersLock_);
    owners_.erase(std::remove(owners_.begin(), owners_.end(), owner), owners_.end());
}

unsigned int NetHelper::NewHandleId() {
    unsigned int id = handleId_.fetch_add(1);
    if (id == 0) {
        id = handleId_.fetch_add(1);
    }
    return id;
}

void NetHelper::ClearRunAll() {
    for (auto& worker : workers_) {
        worker->ClearRun();
    }
}

uint64_t NetHelper::SteadyMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

void NetHelper::SetStandardOptions(int fd) {
    platform::SetReuseAddress(fd);
    platform::SetNoDelay(fd);
    platform::SetKeepAlive(fd, kKeepAliveIdleSeconds, kKeepAliveIntervalSeconds, kKeepAliveProbes);
}

}  // namespace Talvik
