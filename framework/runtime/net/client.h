#pragma once
// An outgoing TCP link (_Client) and its framed form (Client), which posts every frame
// and every change of the link into the message queue. The application's thread
// connects, sends and closes; the completion workers run the callbacks. Lock order:
// lock_ (guards handle_, live_, ip_, port_) before the handle's lock before the queue's.
// Every change of a handle's pending count is made under both, so whoever sees a
// closed handle with nothing pending under them is the one to delete it.

#include <string>

#include "framework/runtime/net/net_helper.h"
#include "framework/runtime/net/s_handle.h"

namespace Talvik {

class MsgSys;
class SBuffer;
class Data;

class _Client : public SNet {
  public:
    // On the process's network layer and queue.
    _Client();
    _Client(NetHelper* net, MsgSys* queue);
    // Flushes and closes the link, then waits for the workers to let go of it.
    ~_Client() override;

    // Blocking: true when the link is up (no message either way). Non-blocking: true
    // once the connect is under way; OnConnect or OnFaild follows. A live link is
    // reset first, silently, and its queued messages are dropped.
    bool Connect(const char* ip, int port, bool blocking);
    // True when an up link took the bytes for sending; false when the link is down or
    // closed because of this send (nothing of it leaves then).
    bool Send(const void* bytes, unsigned int n);
    bool IsConnect();
    // Bytes the up link has taken and not yet handed to the kernel; 0 when it is down.
    uint64_t QueuedBytes();
    // Ends the link from the application's side: no close notification, and the
    // link's messages still queued are dropped. Returns at once; the workers free the
    // handle once its last operation has failed.
    void Close();
    // The completion side's close: the handle's socket closed and, for a link that was
    // up, OnClose once. Frees the handle when nothing is pending on it.
    void Disconnect(SHandle* handle);
    // Handles not yet freed: the current link's and those of links closed before whose
    // last operations are still to complete.
    int HandlesAlive();

    void WorkThreadCallback(int ok, unsigned int bytes, SHandle* handle,
                            SOverlapped* record) override;

    virtual void OnConnect() {}
    virtual void OnClose() {}
    virtual void OnFaild() {}
    // Runs with the handle's lock held; consumes whole messages from its buffer.
    virtual void OnRecv(SHandle* /*handle*/) {}

    // For the graceful end at shut-down: how long queued output may take to leave.
    static constexpr int kFlushMilliseconds = 5000;

  protected:
    // Lets queued output leave (bounded), closes without notification and waits until
    // no worker uses this object. Every destructor of the chain calls it first.
    void Shutdown();
    // Requires the handle's lock. Closes the socket unless closed; a link that was up
    // gets its OnClose. Never takes the client's lock.
    void CloseLinkLocked(SHandle* handle, bool abortive);

    NetHelper* net_;
    MsgSys* queue_;

  private:
    void CloseCurrent(bool abortive);
    void ConnectDone(bool ok, SHandle* handle, SOverlapped* record);
    // A completion has finished with the handle: the record deleted, the pending count
    // lowered, the link closed when asked, the handle freed when nothing is left.
    void Finish(SHandle* handle, SOverlapped* record, bool close);
    // Requires lock_ and the handle's lock; releases the handle's lock and deletes the
    // handle when it is closed and nothing is pending.
    void ReleaseIfDone(SHandle* handle);
    SHandle* NewHandle();

    SHandle* handle_ = nullptr;
    int live_ = 0;  // handles not yet deleted, the current one and those closed before
    SLock lock_;
    std::string ip_;
    int port_ = 0;
};

class Client : public _Client {
  public:
    Client() = default;
    Client(NetHelper* net, MsgSys* queue) : _Client(net, queue) {}
    ~Client() override;

    // One frame: the id and n payload bytes (bytes may be null when n is 0). Each
    // sender's result: whether an up link took the frame (see _Client::Send).
    bool Send(unsigned int id, const void* bytes, unsigned int n);
    bool Send(const SBuffer& buffer);
    // One frame with the value's binary form as payload; null sends an empty payload.
    bool SendData(unsigned int id, const Data* data);
    // Asks the peer to close and waits until it has.
    void Quit();

    void OnConnect() override;
    void OnClose() override;
    void OnFaild() override;
    void OnRecv(SHandle* handle) override;
};

}  // namespace Talvik
