#pragma once
// The main loop: all application logic runs inside Run on the process's own thread. It
// sleeps until the next timer or a posted message, fires the due timers, then hands every
// queued message to the listener. Run, DeleteMsg and the hook: main thread only; Stop:
// any thread (running_ is atomic). The wake event has its own lock.

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "framework/platform/event.h"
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
    // Stops, then deletes the messages taken and never handed on.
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

    platform::Event& WakeEvent() { return wake_; }
    bool IsRunning() const { return running_.load(std::memory_order_acquire) != 0; }

    static constexpr int kCloseRequestId = -1;  // the frame id 0xFFFFFFFF

  private:
    void WaitForWork();
    void Dispatch(Listener* listener, SMsg* msg);
    void DropTaken();
    // Deletes the taken messages not yet handed on that match.
    template <class Match>
    void DeleteTakenIf(const Match& match);

    std::atomic<int> running_{0};
    std::vector<SMsg*> taken_;  // taken from the queue; [next_, end) not yet handed on
    size_t next_ = 0;
    platform::Event wake_;
    MsgSys* queue_ = nullptr;
    CloseRequestHandler closeRequest_;
};

}  // namespace Talvik
