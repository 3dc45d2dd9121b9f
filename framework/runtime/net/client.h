#pragma once
// An outgoing TCP link (_Client) and its framed form (Client), which posts every frame
// and every change of the link into the message queue. The application's thread
// connects, sends and closes; the completion workers run the callbacks. Lock order:
// lock_ (guards handle_, live_, ip_, port_) before the handle's lock before the queue's.
// Every change of a handle's pending count is made under both, so whoever sees a
// closed handle with nothing pending under them is the one to delete it. The link's
// notifications (OnConnect, OnFaild, OnClose) are posted under the handle's lock but
// never under lock_: a Close on the application's thread changes the state under the
// same lock, so a notification is either posted before Close removes the link's
// messages or not at all.

#include <cstdint>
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
    // Resets the link at once (queued output is dropped: only the network layer's stop
    // flushes), then waits for the workers to let go of it.
    ~_Client() override;

    // Blocking: true when the link is up (no message either way); a peer that has not
    // answered within the connect time-out fails it with a printed line. Non-blocking:
    // true once the connect is under way; OnConnect or OnFaild follows. A live link is
    // reset first, silently, and its queued messages are dropped. A local socket that
    // cannot be bound fails the connect with a printed line, like any failed connect.
    bool Connect(const char* ip, int port, bool blocking);
    // How long a blocking Connect waits for the peer; application's thread.
    void SetConnectTimeout(int milliseconds) { connectTimeout_ = milliseconds; }
    // The next bind of an outgoing socket fails with this error (as when the machine is
    // out of local ports).
    void FailNextBindForTest(int error) { failBindForTest_ = error; }
    // True when an up link took the bytes for sending; false when the link is down or
    // closed because of this send (nothing of it leaves then).
    bool Send(const void* bytes, unsigned int n);
    bool IsConnect();
    // Bytes the up link has taken and not yet handed to the kernel; 0 when it is down.
    uint64_t QueuedBytes();
    // Bytes of the latest link the kernel has taken, counted from its Connect; kept
    // after the link is down until the next Connect. Final once HandlesAlive() is 0:
    // a failed send still reports what it wrote before it failed.
    uint64_t WrittenBytes();
    // Bytes of the latest link's stream the peer's TCP has acknowledged, counted from
    // its Connect: what the peer's kernel holds or its reader took, which a reset can no
    // longer take back. Never more than the truth: while the link is up it asks the
    // kernel (a system call); once the link is down it is what the kernel said when the
    // socket closed, final once HandlesAlive() is 0, and kept until the next Connect.
    uint64_t AcknowledgedBytes();
    // The most the links made from now on may hold queued before they are reset with
    // a printed line; 0 is the network layer's bound, kNoSendQueueLimit none at all
    // (a peer that stops reading is then the sender's to bound). Application's thread.
    void SetSendQueueLimit(uint64_t bytes) { sendLimit_ = bytes; }
    static constexpr uint64_t kNoSendQueueLimit = UINT64_MAX;
    // Ends the link from the application's side, at once and abortively (the peer sees
    // a reset, never a stream cut behind a half-sent frame): no close notification, and
    // the link's messages still queued are dropped. Returns at once; the workers free
    // the handle once its last operation has failed.
    void Close();
    // Ends the link from the application's side without notification, keeping what the
    // kernel took: that still reaches the peer ahead of the end of the stream, while the
    // link's own queued output is dropped. Returns once the workers let go of the link,
    // so WrittenBytes is final.
    void CloseKeepingSent();
    // The completion side's close: the handle's socket closed and, for a link that was
    // up, OnClose once. Frees the handle when nothing is pending on it.
    void Disconnect(SHandle* handle);
    // Handles not yet freed: the current link's and those of links closed before whose
    // last operations are still to complete.
    int HandlesAlive();

    void WorkThreadCallback(int ok, unsigned int bytes, SHandle* handle,
                            SOverlapped* record) override;
    // The network layer's stop: queued output leaves until the deadline, then the link
    // closes gracefully without notification; returns once the workers let go of it.
    void CloseAtExit(uint64_t flushDeadline) override;
    void OnNetGone() override { net_ = nullptr; }

    virtual void OnConnect() {}
    virtual void OnClose() {}
    virtual void OnFaild() {}
    // Runs with the handle's lock held; consumes whole messages from its buffer.
    virtual void OnRecv(SHandle* /*handle*/) {}

    // A peer that does not answer must not hold start-up for the kernel's two minutes
    // of retries.
    static constexpr int kConnectTimeoutMilliseconds = 5000;

  protected:
    // Resets the link without notification and waits until no worker uses this object.
    // Every destructor of the chain calls it first.
    void Shutdown();
    // Requires: the handle's lock held. Closes the socket unless closed; a link that was
    // up gets its OnClose. Never takes the client's lock.
    void CloseLinkLocked(SHandle* handle, bool abortive);

    NetHelper* net_;
    MsgSys* queue_;

  private:
    void CloseCurrent(bool abortive);
    // Waits until the link's queued output is in the kernel, the link is down or the
    // deadline passes.
    void FlushUntil(uint64_t deadline);
    // Waits until every handle of this client is freed (not once the layer has stopped).
    void WaitReleased();
    void ConnectDone(bool ok, SHandle* handle, SOverlapped* record);
    // A completion has finished with the handle: the link closed when asked, the record
    // deleted, the pending count lowered, the handle freed when nothing is left. Takes
    // no lock on entry.
    void Finish(SHandle* handle, SOverlapped* record, bool close);
    // Lowers the pending count that held the handle and frees it when nothing is left.
    void Release(SHandle* handle);
    // Requires: lock_ and the handle's lock held. Closed with nothing pending: the one
    // who sees it deletes the handle.
    static bool IsDone(const SHandle* handle);
    // Requires: lock_ held, and the handle done. Deletes it.
    void Forget(SHandle* handle);
    // Requires: lock_ held.
    SHandle* NewHandle();

    SHandle* handle_ = nullptr;  // guarded by lock_
    // Handles not yet deleted, the current one and those closed before. Guarded by lock_.
    int live_ = 0;
    SLock lock_;
    std::string ip_;                                    // guarded by lock_
    int port_ = 0;                                      // guarded by lock_
    int connectTimeout_ = kConnectTimeoutMilliseconds;  // the application's thread only
    int failBindForTest_ = 0;                           // the application's thread only
    uint64_t sendLimit_ = 0;                            // the application's thread only
    // The handle of the latest Connect until it is deleted, then what it had written.
    // Guarded by lock_; the pointer is compared only.
    SHandle* lastHandle_ = nullptr;
    uint64_t lastWritten_ = 0;
    uint64_t lastAcknowledged_ = 0;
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
