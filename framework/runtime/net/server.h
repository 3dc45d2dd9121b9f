#pragma once
// A listening TCP server (_Server) and its framed form (Server). Connections are named
// by ids that are never 0; handles come from the pool and go back to it. The
// application's thread starts, sends, closes and stops; the completion workers run the
// callbacks. Lock order: a handle's lock, then mapLock_ (guards handles_), then the
// pool's and the queue's. The accept retry thread takes retryMutex_ alone. OnConnect
// and OnClose run with no lock held; OnRecv with the handle's lock (it reads the
// handle's buffer).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/platform/io_handle.h"
#include "framework/runtime/net/net_helper.h"
#include "framework/runtime/net/s_handle.h"

namespace Talvik {

class MsgSys;
class SBuffer;
class Data;

class _Server : public SNet {
  public:
    // On the process's network layer, handle pool and queue.
    _Server();
    _Server(NetHelper* net, SHandlePool* pool, MsgSys* queue);
    ~_Server() override;

    // Listens on the port and keeps nStartAcceptEx accepts posted. Every failure is an
    // assertion; the server counts as started only once everything succeeded.
    bool Start(int nPort, int nMaxConnect, unsigned int nStartAcceptEx);
    // Closes the listener and every connection and waits until all handles are back.
    void CloseAll();
    // Nothing for a server not started, null bytes, size 0 or an id not connected.
    void Send(const void* bytes, unsigned int n, unsigned int id);
    // Resets a connected id's link; its close notification follows.
    void CloseHandle(unsigned int id);
    bool IsConnect(unsigned int id);
    std::string GetIP(unsigned int id);
    bool IsStart() const { return started_.load(); }
    int GetPort() const { return port_; }
    SHandle* GetHandle(unsigned int id);

    // Where Start listens: any address unless set before Start (tests use loopback).
    void SetBindAddress(const char* ip) { bindAddress_ = ip == nullptr ? "" : ip; }
    // Handles with an accept posted, for tests and checks.
    size_t AcceptingCount();
    size_t HandleCount();

    void WorkThreadCallback(int ok, unsigned int bytes, SHandle* handle,
                            SOverlapped* record) override;
    // The network layer's stop: CloseAll.
    void CloseAtExit(uint64_t flushDeadline) override;
    void OnNetGone() override { net_ = nullptr; }

    // Both run on the thread that saw the change, with no lock held.
    virtual void OnConnect(unsigned int /*id*/) {}
    virtual void OnClose(unsigned int /*id*/) {}
    // Runs with the handle's lock held; consumes whole messages from its buffer.
    virtual void OnRecv(SHandle* /*handle*/) {}

    // The first wait before a failed accept is posted again; it doubles up to kMax.
    static constexpr int kRetryFirstMilliseconds = 100;
    static constexpr int kRetryMaxMilliseconds = 1600;
    // A lack of descriptors counts as over once no accept failed for it this long: well
    // past the longest retry wait, so one that lasts keeps failing within it.
    static constexpr int kStarvedQuietMilliseconds = 10000;

  protected:
    // Posts one accept; false when the server stopped or the post failed.
    bool PostAccept();
    void PostDisconnect(SHandle* handle);
    // The close step; may be called with the handle's lock held. A close notification
    // it owes is given by the thread's outermost entry once no lock is held.
    void DoClose(unsigned int id);

    NetHelper* net_;
    SHandlePool* pool_;
    MsgSys* queue_;

  private:
    class CloseNotices;

    void AcceptDone(bool ok, SHandle* handle, SOverlapped* record);
    // Gives up a handle whose accept never connected: no notification.
    // Requires: the handle's lock held.
    void DropAccept(SHandle* handle);
    // An accept refused for lack of descriptors (EMFILE, ENFILE): printed when none was
    // refused so for kStarvedQuietMilliseconds before.
    void NoteStarved(int error);
    void OweAccept();
    void RetryLoop();
    void StopRetry();

    void Dispatch(int ok, unsigned int bytes, SHandle* handle, SOverlapped* record);

    std::atomic<bool> started_{false};
    // Callbacks running now: CloseAll returns only once the last has let go of its
    // handle's lock, so the handles may go as soon as it returns.
    std::atomic<int> busy_{0};
    int port_ = 0;
    std::string bindAddress_;
    platform::IoHandle listener_;
    std::map<unsigned int, SHandle*> handles_;  // guarded by mapLock_
    SLock mapLock_;

    std::mutex retryMutex_;
    std::condition_variable retryWake_;
    int owed_ = 0;                              // guarded by retryMutex_
    bool stopRetry_ = false;                    // guarded by retryMutex_
    int retryDelay_ = kRetryFirstMilliseconds;  // guarded by retryMutex_
    bool starved_ = false;                      // guarded by retryMutex_
    int64_t lastStarved_ = 0;                   // guarded by retryMutex_
    std::thread retry_;
};

class Server : public _Server {
  public:
    // Also makes the main loop hand close requests (id 0xFFFFFFFF) to CloseHandle.
    Server();
    Server(NetHelper* net, SHandlePool* pool, MsgSys* queue);
    ~Server() override;

    // Converts strings to UTF-8 on the way out and back to GBK on the way in.
    void OpenUtf8() { utf8_ = 1; }

    using _Server::Send;

    void Send(unsigned int msgid, const void* bytes, unsigned int n, unsigned int id);
    void Send(unsigned int msgid, const void* bytes, unsigned int n,
              const std::vector<unsigned int>& ids);
    void Send(const SBuffer& buffer, unsigned int id);
    void Send(const SBuffer& buffer, const std::vector<unsigned int>& ids);
    void SendData(unsigned int msgid, const Data* data, unsigned int id);
    void SendData(unsigned int msgid, const Data* data, const std::vector<unsigned int>& ids);

    void OnConnect(unsigned int id) override;
    void OnClose(unsigned int id) override;
    void OnRecv(SHandle* handle) override;

    static void ToUtf8(Data& data);
    static void ToAnsi(Data& data);

  private:
    void WireCloseRequests();
    // The frame in the send buffer; its total length.
    uint32_t BuildFrame(unsigned int msgid, const void* bytes, unsigned int n);
    uint32_t BuildDataFrame(unsigned int msgid, const Data* data);

    int utf8_ = 0;
};

}  // namespace Talvik
