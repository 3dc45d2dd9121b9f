/*
 * Runs a listening server on its own network layer, handle pool and queue. The framework posts
 * connect, frame, close and HTTP messages to queue_, and the loop thread takes them in batches and
 * passes them to the subclass's On* hooks. Call lets the owner's thread run code on the loop
 * thread, in order with those messages, and wait for it. Every receive first passes
 * WaitWhileReadingStopped; this is how StopReading and ResetWithInputUnread act on the links.
 * Attach must come before Start.
 */
#include "tools/peers/stand_in.h"

#include <future>
#include <vector>

#include "framework/foundation/print_sys.h"
#include "framework/platform/socket_options.h"
#include "framework/runtime/loop/s_msg.h"

namespace korvath_peers {

namespace {

// A call handed to the loop thread: it runs in order with the frames queued before it.
constexpr int kCallMsg = 100;

// Carries a function through queue_; Dispatch and Drain recognise it by the type kCallMsg.
class SCallMsg : public Talvik::SMsg {
  public:
    explicit SCallMsg(std::function<void()> fn) : SMsg(kCallMsg), fn_(std::move(fn)) {}
    std::function<void()> fn_;
};

// A framed server whose every receive first passes the stand-in's reading gate.
class GatedServer : public Talvik::Server {
  public:
    GatedServer(Talvik::NetHelper* net, Talvik::SHandlePool* pool, Talvik::MsgSys* queue,
                std::function<void(Talvik::SHandle*)> gate)
        : Server(net, pool, queue), gate_(std::move(gate)) {}
    ~GatedServer() override { CloseAll(); }

    // The gate runs before the base receive, so while reading is stopped the worker blocks with
    // the link's bytes still unread.
    void OnRecv(Talvik::SHandle* handle) override {
        gate_(handle);
        Server::OnRecv(handle);
    }

  private:
    std::function<void(Talvik::SHandle*)> gate_;
};

}  // namespace

StandIn::StandIn(std::string name) : name_(std::move(name)) {
    net_.Init(kWorkers);
}

StandIn::~StandIn() {
    Stop();
    server_.reset();
    net_.Stop();
}

std::unique_ptr<Talvik::Server> StandIn::NewFramedServer() {
    return std::make_unique<GatedServer>(&net_, &pool_, &queue_, [this](Talvik::SHandle* handle) {
        WaitWhileReadingStopped(handle);
    });
}

void StandIn::StopReading() {
    std::lock_guard<std::mutex> hold(readMutex_);
    readingStopped_ = true;
}

void StandIn::ResumeReading() {
    {
        std::lock_guard<std::mutex> hold(readMutex_);
        readingStopped_ = false;
    }
    readResumed_.notify_all();
}

void StandIn::WaitWhileReadingStopped(Talvik::SHandle* handle) {
    std::unique_lock<std::mutex> hold(readMutex_);
    // The wait ends on a resume or when a reset starts, so a reset also releases a worker held
    // here.
    readResumed_.wait(hold, [this] { return !readingStopped_ || resetting_; });
    if (resetting_) {
        // readMutex_ is released first because ResetUnread takes mutex_, and the two are never
        // held together.
        hold.unlock();
        ResetUnread(handle);
    }
}

void StandIn::ResetUnread(Talvik::SHandle* handle) {
    // A link that is no longer connected is left alone, and nothing is recorded for it.
    if (handle->state_ != Talvik::HS_CONNECTED) {
        return;
    }
    uint64_t queued = 0;
    Talvik::platform::UnreadBytes(handle->Socket(), &queued);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // The recorded count is the bytes the handle buffered plus those still queued in the
        // kernel; for example, 300 held and 4096 queued records 4396.
        unreadAtResets_.push_back(handle->held_ + queued);
    }
    // Nothing of it is cut into frames: the receive that follows finds nothing held.
    handle->held_ = 0;
    Listening()->CloseHandle(handle->id_);
}

void StandIn::ResetWithInputUnread() {
    // A worker held at the gate owns its link's lock: it resets that link itself, and
    // one that reaches the gate meanwhile does the same, so the pass below never waits
    // on a lock whose holder waits for reading to resume.
    {
        std::lock_guard<std::mutex> hold(readMutex_);
        resetting_ = true;
    }
    readResumed_.notify_all();
    Call([this] {
        const std::set<unsigned int> links = links_;
        for (unsigned int link : links) {
            Talvik::SHandle* handle = server_->GetHandle(link);
            if (handle == nullptr) {
                continue;
            }
            // The id is checked under the link's lock, so a handle that now serves another link is
            // skipped.
            Talvik::SLockHold held(handle->HandleLock());
            if (handle->id_ == link) {
                ResetUnread(handle);
            }
        }
    });
    {
        // resetting_ is cleared only after the pass, so a worker that reaches the gate during the
        // pass resets its own link.
        std::lock_guard<std::mutex> hold(readMutex_);
        resetting_ = false;
    }
}

std::vector<uint64_t> StandIn::UnreadAtResets() {
    std::lock_guard<std::mutex> hold(mutex_);
    return unreadAtResets_;
}

void StandIn::Attach(std::unique_ptr<Talvik::_Server> server) {
    server_ = std::move(server);
    server_->SetBindAddress("127.0.0.1");
}

bool StandIn::Start(int port) {
    // Fails when it is already started or when no server was attached.
    if (started_ || server_ == nullptr)
        return false;
    try {
        server_->Start(port, 100, 8);
    } catch (...) {
        // The server printed why (port 0, a port taken); nothing is left listening.
        server_->CloseAll();
        Talvik::Printer()->Print("%s: cannot listen on 127.0.0.1:%d", name_.c_str(), port);
        return false;
    }
    port_ = port;
    started_ = true;
    // running_ is set before the thread is created, so Loop does not find it false and exit at
    // once.
    running_ = true;
    loop_ = std::thread([this] { Loop(); });
    return true;
}

void StandIn::Stop() {
    // A worker held in a receive would keep the links from closing.
    ResumeReading();
    if (!started_)
        return;
    running_ = false;
    // The wake event releases the loop from its Wait so it can see running_ false.
    wake_.WakeEvent().Set();
    loop_.join();
    // The close messages this posts are taken by Drain, which runs only calls, so OnLinkDown is
    // not called for these links; links_ and linksUp_ are reset directly instead.
    server_->CloseAll();
    Drain();
    links_.clear();
    {
        std::lock_guard<std::mutex> hold(mutex_);
        linksUp_ = 0;
    }
    started_ = false;
    // Wakes waiters such as WaitNoLinks now that linksUp_ is 0.
    Changed();
}

void StandIn::Drop() {
    ResumeReading();
    Call([this] {
        const std::set<unsigned int> links = links_;
        for (unsigned int link : links)
            server_->CloseHandle(link);
    });
}

size_t StandIn::Links() {
    std::lock_guard<std::mutex> hold(mutex_);
    return linksUp_;
}

uint64_t StandIn::LinksAccepted() {
    std::lock_guard<std::mutex> hold(mutex_);
    return linksAccepted_;
}

bool StandIn::WaitLinks(size_t n, int seconds) {
    return WaitUntil([this, n] { return linksUp_ >= n; }, seconds);
}

bool StandIn::WaitNoLinks(int seconds) {
    return WaitUntil([this] { return linksUp_ == 0; }, seconds);
}

bool StandIn::WaitAccepted(uint64_t n, int seconds) {
    return WaitUntil([this, n] { return linksAccepted_ >= n; }, seconds);
}

bool StandIn::WaitUntil(const std::function<bool()>& test, int seconds) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::seconds(seconds), test);
}

void StandIn::Call(const std::function<void()>& fn) {
    // On the loop thread itself, queuing fn and waiting would deadlock, so it runs inline, as it
    // also does when no loop is running.
    if (!running_ || std::this_thread::get_id() == loop_.get_id()) {
        fn();
        return;
    }
    // The promise is shared so the queued copy keeps it alive until it is set.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    queue_.Push(new SCallMsg([fn, done] {
        fn();
        done->set_value();
    }));
    // Returns only after the loop or Drain has run the message.
    ran.wait();
}

void StandIn::Loop() {
    std::vector<Talvik::SMsg*> taken;
    while (running_) {
        wake_.WakeEvent().Wait();
        queue_.TakeAll(taken);
        for (Talvik::SMsg* msg : taken) {
            // Each message is owned here and deleted after its dispatch.
            std::unique_ptr<Talvik::SMsg> owned(msg);
            Dispatch(msg);
        }
        taken.clear();
    }
    // Calls posted before the stop still run, so a waiting Call returns.
    Drain();
}

void StandIn::Drain() {
    std::vector<Talvik::SMsg*> taken;
    queue_.TakeAll(taken);
    for (Talvik::SMsg* msg : taken) {
        std::unique_ptr<Talvik::SMsg> owned(msg);
        // Only calls are run; frames and link events left in the queue are deleted without
        // reaching the hooks.
        if (msg->GetType() == kCallMsg)
            static_cast<SCallMsg*>(msg)->fn_();
    }
}

void StandIn::Dispatch(Talvik::SMsg* msg) {
    switch (msg->GetType()) {
        case Talvik::MSG_SERVER_SVAR: {
            auto* m = static_cast<Talvik::SServerSVarMsg*>(msg);
            // A frame carrying the close request id closes its link and does not reach OnFrame.
            if (m->id_ == Talvik::MainThread::kCloseRequestId) {
                server_->CloseHandle(m->connectionId_);
                return;
            }
            OnFrame(m->id_, m->data_, m->connectionId_);
            return;
        }
        case Talvik::MSG_SERVER_CONNECT: {
            const unsigned int link = static_cast<Talvik::SServerConnectMsg*>(msg)->connectionId_;
            links_.insert(link);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                // linksUp_ copies the size of links_ under mutex_, so other threads can read the
                // count without touching links_.
                linksUp_ = links_.size();
                ++linksAccepted_;
            }
            OnLinkUp(link);
            Changed();
            return;
        }
        case Talvik::MSG_SERVER_CLOSE: {
            const unsigned int link = static_cast<Talvik::SServerCloseMsg*>(msg)->connectionId_;
            links_.erase(link);
            {
                std::lock_guard<std::mutex> hold(mutex_);
                linksUp_ = links_.size();
            }
            OnLinkDown(link);
            Changed();
            return;
        }
        case Talvik::MSG_HTTP_SERVER: {
            auto* m = static_cast<Talvik::SHttpServerMsg*>(msg);
            OnHttp(m->request_.Get(), m->request_.Length(), m->connectionId_);
            return;
        }
        case kCallMsg:
            static_cast<SCallMsg*>(msg)->fn_();
            return;
        default:
            return;
    }
}

}  // namespace korvath_peers
