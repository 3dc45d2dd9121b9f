#pragma once
// The main loop: all application logic runs inside Run on the process's own thread. It
// sleeps until the next timer, a posted message or a stop signal, fires the due timers,
// then hands every queued message to the listener. Run, DeleteMsg and the hooks: main
// thread only; Stop: any thread (running_ is atomic); SignalStop: a signal handler. The
// wake event needs no lock of ours (an eventfd, so a signal handler can set it).

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "framework/platform/signal_safe_event.h"
#include "framework/runtime/loop/s_msg.h"

namespace Talvik {

class Listener;
class MsgSys;

class MainThread {
  public:
    // Takes a close request (a server frame with id 0xFFFFFFFF) on behalf of the
    // listening server that received it.
    using CloseRequestHandler = std::function<void(Server* server, unsigned int connectionId)>;

    MainThread() = default;
    // Stops, then deletes the messages taken and never handed on. A loop that takes stop
    // signals stops taking them first.
    ~MainThread();
    MainThread(const MainThread&) = delete;
    MainThread& operator=(const MainThread&) = delete;

    // Runs until Stop. The queue is the process's unless UseQueue named another.
    void Run(Listener* listener);
    void Stop();
    // Deletes the taken messages not yet handed on that name the owner.
    void DeleteMsg(const void* owner);
    // The same for the command messages bound to bind.
    void DeleteCommandMsg(const SCmdBind* bind);

    void UseQueue(MsgSys* queue) { queue_ = queue; }
    // The listening servers set this; until then a close request is dropped, never
    // handed to the listener.
    void SetCloseRequestHandler(CloseRequestHandler handler) { closeRequest_ = std::move(handler); }

    // What the loop does, on the main thread, once a stop signal has come (the server
    // posts the console's "quit"); from here until it is destroyed this loop is the one
    // SignalStop reaches.
    void SetSignalStopHandler(std::function<void(int signal)> handler);
    // For a signal handler: records the signal and wakes the loop that set a signal-stop
    // handler, which runs it at its next wake. Async-signal-safe; nothing when no loop
    // takes stop signals.
    static void SignalStop(int signal);

    platform::SignalSafeEvent& WakeEvent() { return wake_; }
    bool IsRunning() const { return running_.load(std::memory_order_acquire) != 0; }

    static constexpr int kCloseRequestId = -1;  // the frame id 0xFFFFFFFF

  private:
    void WaitForWork();
    // Runs the signal-stop handler when a stop signal has come since the last look.
    void TakeSignalStop();
    void Dispatch(Listener* listener, SMsg* msg);
    void DropTaken();
    // Deletes the taken messages not yet handed on that match.
    template <class Match>
    void DeleteTakenIf(const Match& match);

    std::atomic<int> running_{0};
    std::vector<SMsg*> taken_;  // taken from the queue; [next_, end) not yet handed on
    size_t next_ = 0;
    platform::SignalSafeEvent wake_;
    MsgSys* queue_ = nullptr;
    CloseRequestHandler closeRequest_;
    std::function<void(int signal)> signalStop_;
    std::atomic<int> stopSignal_{0};  // the signal not yet handled; 0: none
};

}  // namespace Talvik
