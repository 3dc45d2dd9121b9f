#pragma once
// The one message queue: network, job-pool and console threads post events, the main
// loop takes them all at once. Any thread posts; only the main thread takes, removes
// and reads the taken list. lock_ guards the queue, and the wake event changes only under
// it. Invariant: while queue_ holds a message the main loop's wake event is set.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/foundation/data.h"
#include "framework/foundation/slock.h"
#include "framework/runtime/loop/s_msg.h"

namespace Talvik {

class MainThread;

class MsgSys {
  public:
    // The process's queue wakes the process's main loop, which this creates first so it
    // exists before any thread can post.
    MsgSys();
    // A queue that wakes the given loop (tests and benchmarks build their own pair).
    explicit MsgSys(MainThread* loop);
    ~MsgSys();
    MsgSys(const MsgSys&) = delete;
    MsgSys& operator=(const MsgSys&) = delete;

    void AddServerSVarMsg(int id, const Data& data, unsigned int connectionId, Server* server);
    void AddServerConnectMsg(unsigned int connectionId, Server* server);
    void AddServerCloseMsg(unsigned int connectionId, Server* server);
    // Copies the payload undecoded; one longer than an int can count is refused unqueued.
    void AddServerBinaryMsg(int id, const char* bytes, unsigned int length,
                            unsigned int connectionId, Server* server);
    // Decodes the binary payload; a payload that does not decode is dropped unseen.
    void AddClientSVarMsg(int id, const char* payload, unsigned int length, Client* client);
    // The message AddClientSVarMsg would queue, for a batch; null when the payload does
    // not decode.
    static SMsg* NewClientSVarMsg(int id, const char* payload, unsigned int length, Client* client);
    void AddClientDataMsg(int id, const Data& data, Client* client);
    void AddClientConnectMsg(Client* client);
    void AddClientFaildMsg(Client* client);
    void AddClientCloseMsg(Client* client);
    void AddHttpServerMsg(const char* request, int length, unsigned int connectionId,
                          HttpServer* server);
    void AddThreadFunResultMsg(int funId, int callerId, Data userData, const char* reply,
                               int length);
    void AddThreadFunErrorMsg(int funId, int callerId, Data userData, int error);
    // Queued behind the commands already waiting and ahead of every other message.
    void AddCommandMsg(SCmdBind* bind, const std::vector<std::string>& words);

    // Appends a message; the queue owns it from here.
    void Push(SMsg* msg);
    // Appends every message of the batch in order under one lock and empties it.
    void PushAll(std::vector<SMsg*>& batch);
    // Moves every queued message into taken (which the caller has emptied), in queue
    // order, and resets the wake event. Main thread only.
    void TakeAll(std::vector<SMsg*>& taken);
    std::vector<SMsg*> TakeAll();
    size_t GetSize();
    // Messages ever taken; another thread may read a stale value.
    uint64_t GetTotal() const { return total_.load(std::memory_order_relaxed); }
    // Deletes every message, queued or taken and not yet handed on, that names the
    // owner. Main thread only, when a connection object closes for good.
    void DeleteMsg(const void* owner);
    // Deletes every command message, queued or taken and not yet handed on, bound to
    // bind: its command is being withdrawn. Main thread only.
    void DeleteCommandMsg(const SCmdBind* bind);

    MainThread* Loop() { return loop_; }

  private:
    MainThread* loop_;
    SLock lock_;
    // guarded by lock_: a leading run of commands, then the rest in posting order
    std::vector<SMsg*> queue_;
    size_t commands_ = 0;  // guarded by lock_: length of the leading run of commands
    std::atomic<uint64_t> total_{0};
};

}  // namespace Talvik
