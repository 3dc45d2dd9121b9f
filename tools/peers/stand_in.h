#pragma once
// The common body of the stand-in peers: a listening server on 127.0.0.1 at the
// caller's port, with a network layer, a queue and a loop thread of its own, so a
// stand-in runs beside the server under test in one process without sharing its send
// buffer, queue or timers. The owner's thread calls Start, Stop and the knobs; the loop
// thread runs the handlers and every send. guarded by mutex_: what the subclasses
// record and their knobs (they use Lock() and Changed()).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"
#include "framework/runtime/net/net_helper.h"
#include "framework/runtime/net/s_handle.h"
#include "framework/runtime/net/server.h"

namespace korvath_peers {

class StandIn {
  public:
    // name appears in printed lines ("LogicDB", "Gate", ...).
    explicit StandIn(std::string name);
    virtual ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Listens on 127.0.0.1:port (never 0: the caller picks a free one) and starts the
    // loop; false, with a printed line, when the port cannot be taken. Start after Stop
    // listens again.
    bool Start(int port);
    // Closes every link and the listener and ends the loop; what was recorded stays.
    void Stop();
    bool IsStarted() const { return started_; }
    int Port() const { return port_; }
    const std::string& Name() const { return name_; }

    // Closes every link at once; the listener stays, so the peer may connect again.
    // Reading goes on first.
    void Drop();
    // Stops taking bytes off the links, as a peer whose reader is stuck (a database busy
    // with a backup or a lock): the kernel's buffers fill up and the sender's own output
    // backs up. ResumeReading goes on where it stopped, nothing lost. Stop reads again
    // first. Owner's thread.
    void StopReading();
    void ResumeReading();
    // Goes away as a peer restarted while its reader was stuck: every link is closed
    // with its input unread (the sender's side sees a reset), what each had received
    // and not read (what the stand-in buffered and what its kernel held) is recorded
    // and dropped. Reading stays as it was; the listener stays. Owner's thread.
    void ResetWithInputUnread();
    // The bytes each link closed that way had received and never read, in order.
    std::vector<uint64_t> UnreadAtResets();
    // Links up now, and links ever accepted.
    size_t Links();
    uint64_t LinksAccepted();
    // Waits until at least n links are up, or were ever accepted.
    bool WaitLinks(size_t n = 1, int seconds = 20);
    bool WaitAccepted(uint64_t n, int seconds = 20);
    bool WaitNoLinks(int seconds = 20);

    // Waits until test() holds, evaluated with the lock held each time something was
    // recorded; false after the seconds. The test reads the subclass's records.
    bool WaitUntil(const std::function<bool()>& test, int seconds = 20);

    static constexpr int kWorkers = 2;

  protected:
    // Attaches the listening server; the subclass's constructor calls it once.
    void Attach(std::unique_ptr<Talvik::_Server> server);
    // A framed listening server on this stand-in's layer whose receives wait while
    // reading is stopped.
    std::unique_ptr<Talvik::Server> NewFramedServer();
    Talvik::NetHelper* Net() { return &net_; }
    Talvik::SHandlePool* Pool() { return &pool_; }
    Talvik::MsgSys* Queue() { return &queue_; }

    // Runs fn on the loop thread, in order with the peer's frames, and waits until it
    // ran; at once on the caller's thread when the loop is not running (nothing else
    // touches the server then).
    void Call(const std::function<void()>& fn);

    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
    // Wakes WaitUntil; call after recording, with or without the lock.
    void Changed() { changed_.notify_all(); }

    // Loop thread: the events of the listening server.
    virtual void OnFrame(int /*id*/, Talvik::Data& /*data*/, unsigned int /*link*/) {}
    virtual void OnHttp(const char* /*request*/, int /*length*/, unsigned int /*link*/) {}
    virtual void OnLinkUp(unsigned int /*link*/) {}
    virtual void OnLinkDown(unsigned int /*link*/) {}

    // Loop thread: the links up now, ascending.
    const std::set<unsigned int>& LinkIds() const { return links_; }
    Talvik::_Server* Listening() { return server_.get(); }

  private:
    void Loop();
    // A worker inside a receive, before it reads: waits while reading is stopped. It
    // holds the link's lock meanwhile, so nothing else of that link moves either; a
    // reset ordered meanwhile is carried out by that worker, for its own link.
    void WaitWhileReadingStopped(Talvik::SHandle* handle);
    // Requires: the handle's lock held. Records what the link received and never read,
    // drops it and resets the link.
    void ResetUnread(Talvik::SHandle* handle);
    void Dispatch(Talvik::SMsg* msg);
    void Drain();

    std::string name_;
    Talvik::NetHelper net_;
    Talvik::SHandlePool pool_{&net_};
    Talvik::MainThread wake_;  // only its wake event: the loop here is our own
    Talvik::MsgSys queue_{&wake_};
    std::unique_ptr<Talvik::_Server> server_;

    std::thread loop_;
    std::atomic<bool> running_{false};
    bool started_ = false;
    int port_ = 0;

    std::set<unsigned int> links_;  // loop thread only

    // Taken alone, never with mutex_ or under it.
    std::mutex readMutex_;
    std::condition_variable readResumed_;
    bool readingStopped_ = false;  // guarded by readMutex_
    bool resetting_ = false;       // guarded by readMutex_

    std::mutex mutex_;
    std::condition_variable changed_;
    size_t linksUp_ = 0;                    // guarded by mutex_
    uint64_t linksAccepted_ = 0;            // guarded by mutex_
    std::vector<uint64_t> unreadAtResets_;  // guarded by mutex_
};

}  // namespace korvath_peers
