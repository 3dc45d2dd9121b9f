/*
 * Runs the main loop: each pass waits for a timer, a posted message or a stop signal, runs a
 * pending signal-stop handler, updates the timers, swaps the queue's messages into taken_ and
 * hands them one by one to the listener by type. taken_ and next_ hold the batch in hand, so
 * DeleteMsg and DeleteCommandMsg can drop messages not yet dispatched, and DropTaken frees
 * whatever a stop left behind. SignalStop finds its loop through a global pointer set by
 * SetSignalStopHandler, and a count of handlers inside it lets the destructor wait before the wake
 * event goes away.
 */
#include "framework/runtime/loop/main_thread.h"

#include <memory>
#include <thread>

#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"
#include "framework/runtime/loop/listener.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/loop/s_cmd_bind.h"
#include "framework/runtime/loop/s_timer.h"

namespace Talvik {

namespace {

// The loop SignalStop reaches, and the number of signal handlers inside SignalStop: a
// loop going away waits for them to leave before its wake event closes.
std::atomic<MainThread*> g_signalLoop{nullptr};
// Raised before g_signalLoop is read and lowered after the last use, so once the destructor has
// cleared the pointer and sees zero, no handler still holds this loop.
std::atomic<int> g_inSignalStop{0};
// Both must be lock-free because SignalStop runs inside a signal handler, where an atomic that
// takes a lock could deadlock against the thread it interrupted.
static_assert(std::atomic<MainThread*>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

MainThread::~MainThread() {
    MainThread* self = this;
    // Clears the global only while it still names this loop; a loop that registered later keeps
    // receiving signals.
    if (g_signalLoop.compare_exchange_strong(self, nullptr)) {
        // A handler that loaded the pointer before the clear may still touch stopSignal_ or wake_;
        // spin until each such handler has left.
        while (g_inSignalStop.load() != 0)
            std::this_thread::yield();
    }
    Stop();
    // Runs after Stop so that nothing dispatches while the remaining [next_, end) messages are
    // freed.
    DropTaken();
}

void MainThread::SetSignalStopHandler(std::function<void(int signal)> handler) {
    signalStop_ = std::move(handler);
    g_signalLoop.store(this);
}

void MainThread::SignalStop(int signal) {
    g_inSignalStop.fetch_add(1);
    if (MainThread* loop = g_signalLoop.load()) {
        // The first signal not yet taken is the one reported: a second one arriving
        // before the loop wakes must not change why the server says it stops.
        int none = 0;
        loop->stopSignal_.compare_exchange_strong(none, signal);
        loop->wake_.Set();
    }
    g_inSignalStop.fetch_sub(1);
}

void MainThread::TakeSignalStop() {
    // The exchange reads and clears in one step, so each recorded signal runs the handler at most
    // once; a signal arriving after it is kept for the next pass.
    const int signal = stopSignal_.exchange(0);
    if (signal != 0 && signalStop_)
        signalStop_(signal);
}

void MainThread::Stop() {
    // The release store pairs with the acquire in IsRunning, and Set wakes a loop blocked in
    // WaitForWork so it reaches the next IsRunning check.
    running_.store(0, std::memory_order_release);
    wake_.Set();
}

void MainThread::DropTaken() {
    // Only [next_, end) is deleted: entries before next_ were owned by Run's unique_ptr and are
    // already freed.
    for (size_t i = next_; i < taken_.size(); ++i)
        delete taken_[i];
    taken_.clear();
    next_ = 0;
}

void MainThread::WaitForWork() {
    // A stop signal whose wake-up a TakeAll has already reset must not wait for more.
    if (stopSignal_.load() != 0)
        return;
    STimer* timers = SSingleton<STimer>::Instance();
    // With timers, sleeps at most until the nearest is due, and a wait of 0 means one is due now,
    // so it does not block; without timers it sleeps until a post, Stop or signal sets the event.
    if (timers->HaveTimer()) {
        const uint64_t wait = timers->GetWaitTime();
        if (wait > 0)
            wake_.WaitFor(wait);
    } else {
        wake_.Wait();
    }
}

void MainThread::Run(Listener* listener) {
    if (listener == nullptr) {
        SSingleton<PrintSys>::Instance()->SASSERT("MainThread::Run 参数错误:pListener==NULL");
    }
    MsgSys* queue = queue_ != nullptr ? queue_ : SSingleton<MsgSys>::Instance();
    // What an earlier run left behind a "quit" is never handed on.
    DropTaken();
    running_.store(1, std::memory_order_release);
    while (IsRunning()) {
        WaitForWork();
        // What the handler posts ("quit") is taken in this same pass.
        TakeSignalStop();
        SSingleton<STimer>::Instance()->Update();
        // TakeAll resets the wake event under the queue lock, so a post after this call sets it
        // again and the next WaitForWork returns at once.
        queue->TakeAll(taken_);
        next_ = 0;
        while (next_ < taken_.size()) {
            // Deleted even when a handler throws (an assertion leaves the loop).
            std::unique_ptr<SMsg> msg(taken_[next_++]);
            Dispatch(listener, msg.get());
            // Freed before the IsRunning check, so a return below never leaks the message just
            // handled.
            msg.reset();
            // After a Stop, such as from "quit", the rest of the batch stays in taken_ from next_
            // on, until DropTaken in the next Run or the destructor frees it.
            if (!IsRunning())
                return;
        }
        // Every entry went through a unique_ptr, so this only drops pointers to freed messages.
        taken_.clear();
        next_ = 0;
    }
}

void MainThread::Dispatch(Listener* listener, SMsg* msg) {
    switch (msg->GetType()) {
        case MSG_SERVER_SVAR: {
            auto* m = static_cast<SServerSVarMsg*>(msg);
            // A close request never reaches the listener; until SetCloseRequestHandler is called
            // it is simply dropped.
            if (m->id_ == kCloseRequestId) {
                // The peer asks to close: its listening server ends the connection.
                if (closeRequest_)
                    closeRequest_(m->server_, m->connectionId_);
                return;
            }
            listener->OnServerSVar(m->id_, m->data_, m->connectionId_, m->server_);
            return;
        }
        case MSG_SERVER_CONNECT: {
            auto* m = static_cast<SServerConnectMsg*>(msg);
            listener->OnServerConnect(m->connectionId_, m->server_);
            return;
        }
        case MSG_SERVER_CLOSE: {
            auto* m = static_cast<SServerCloseMsg*>(msg);
            listener->OnServerClose(m->connectionId_, m->server_);
            return;
        }
        case MSG_CLIENT_SVAR: {
            auto* m = static_cast<SClientSVarMsg*>(msg);
            listener->OnClientSVar(m->id_, m->data_, m->client_);
            return;
        }
        case MSG_CLIENT_CONNECT:
            listener->OnClientConnect(static_cast<SClientConnectMsg*>(msg)->client_);
            return;
        case MSG_CLIENT_FAILD:
            listener->OnClientFaild(static_cast<SClientFaildMsg*>(msg)->client_);
            return;
        case MSG_CLIENT_CLOSE:
            listener->OnClientClose(static_cast<SClientCloseMsg*>(msg)->client_);
            return;
        case MSG_HTTP_SERVER: {
            auto* m = static_cast<SHttpServerMsg*>(msg);
            listener->OnHttpServer(m->request_.Get(), m->request_.Length(), m->connectionId_,
                                   m->server_);
            return;
        }
        case MSG_THREAD_FUN_RESULT: {
            auto* m = static_cast<SThreadFunResultMsg*>(msg);
            listener->OnThreadFunResult(m->funId_, m->callerId_, m->userData_, m->reply_.Get(),
                                        m->reply_.Length());
            return;
        }
        case MSG_THREAD_FUN_ERROR: {
            auto* m = static_cast<SThreadFunErrorMsg*>(msg);
            listener->OnThreadFunError(m->funId_, m->callerId_, m->userData_, m->error_);
            return;
        }
        case MSG_SERVER_BINARY: {
            auto* m = static_cast<SServerBinaryMsg*>(msg);
            listener->OnServerBinary(m->id_, m->bytes_.Get(), m->bytes_.Length(), m->connectionId_,
                                     m->server_);
            return;
        }
        case MSG_CLIENT_BINARY: {
            auto* m = static_cast<SClientBinaryMsg*>(msg);
            listener->OnClientBinary(m->id_, m->bytes_.Get(), m->bytes_.Length(), m->client_);
            return;
        }
        case MSG_COMMAND: {
            auto* m = static_cast<SCommandMsg*>(msg);
            // The binder is borrowed from the console, which sweeps queued and taken command
            // messages naming it from both the queue and this batch before it deletes the binder.
            if (m->bind_ != nullptr)
                m->bind_->Call(m->words_);
            return;
        }
        default:
            // Unknown types are ignored; Run's unique_ptr still frees them.
            return;
    }
}

template <class Match>
void MainThread::DeleteTakenIf(const Match& match) {
    // Compacts [next_, end) in place, keeping order; entries before next_ are untouched. E.g.
    // next_=1 and taken_ [a,b,c,d] with c matching: c is deleted, d moves to index 2, and taken_
    // shrinks to 3.
    size_t kept = next_;
    for (size_t i = next_; i < taken_.size(); ++i) {
        if (match(taken_[i])) {
            delete taken_[i];
        } else {
            taken_[kept++] = taken_[i];
        }
    }
    taken_.resize(kept);
}

void MainThread::DeleteMsg(const void* owner) {
    // A null owner deletes nothing, so messages whose Owner() is null are never swept here.
    if (owner == nullptr)
        return;
    DeleteTakenIf([owner](const SMsg* msg) { return msg->Owner() == owner; });
}

void MainThread::DeleteCommandMsg(const SCmdBind* bind) {
    DeleteTakenIf([bind](const SMsg* msg) {
        // The type test comes first, so only command messages are cast to SCommandMsg.
        return msg->GetType() == MSG_COMMAND && static_cast<const SCommandMsg*>(msg)->bind_ == bind;
    });
}

}  // namespace Talvik
