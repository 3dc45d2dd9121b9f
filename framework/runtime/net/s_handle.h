#pragma once
// One socket on the completion port (SHandle), the record of one operation posted on
// it (SOverlapped), and the pool that recycles the handles of accepted connections.
// Any thread. A handle's lock guards its state, pending count, receive buffer, held
// count, id and send queue; completions of one handle run on several workers and meet
// on it. The pool's lock guards only its free list and is taken under no other lock.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>

#include "framework/foundation/slock.h"
#include "framework/platform/completion_port.h"
#include "framework/platform/io_handle.h"
#include "framework/platform/io_record.h"

namespace Talvik {

class SNet;
class NetHelper;

enum emIOType {
    IO_RECV = 1,
    IO_SEND = 2,
    IO_ACCEPT = 3,
    IO_CONNECT = 4,
    IO_DISCONNECT = 5,
};

enum emHandleState {
    HS_FREE = 0,
    HS_ACCEPTING = 1,
    HS_CONNECTING = 2,
    HS_CONNECTED = 3,
    HS_ACCEPT_DISCONNECTING = 4,
    HS_ACCEPT_DISCONNECTED = 5,
    HS_DISCONNECTING = 6,
    HS_DISCONNECTED = 7,
    HS_CLOSED = 8,
};

class SHandle;

// One posted operation. A send carries its own copy of at most 8,192 bytes; the
// other kinds point into the handle's receive buffer or at nothing.
class SOverlapped : public platform::IoRecord {
  public:
    static constexpr uint32_t kSendBytes = platform::kMaxSendBytes;

    SOverlapped(emIOType type, SHandle* handle);
    SOverlapped(const SOverlapped&) = delete;
    SOverlapped& operator=(const SOverlapped&) = delete;

    // Makes the record a receive again over the given room (the kind is set by the post).
    void SetRecv(char* where, uint32_t room);

    emIOType type_;
    SHandle* handle_;

  private:
    std::unique_ptr<char[]> sendCopy_;
};

class SHandle : public platform::IoHandle {
  public:
    static constexpr uint32_t kPage = 8192;

    explicit SHandle(platform::CompletionPort* port);
    // Closes the socket when it is still on the port; frees the receive buffer.
    ~SHandle();
    SHandle(const SHandle&) = delete;
    SHandle& operator=(const SHandle&) = delete;

    // Ready for a new connection: a fresh, zeroed receive buffer of one page and, when
    // asked, a new socket on the port (an outgoing link; an accepted link brings its
    // own socket). Socket creation or association failing is reported as errno
    // (0 = fine), so a worker never has to raise an assertion.
    int Open(bool withSocket);
    // Everything but the lock back to zero; the receive buffer freed.
    void Reset();

    // The handle's lock, for SLockHold. Lock and UnLock remain for code whose hold
    // spans calls that hand the lock on (the outgoing link's release step).
    SLock& HandleLock() { return lock_; }
    void Lock() { lock_.Lock(); }
    void UnLock() { lock_.UnLock(); }

    // Takes the connection off the port: pending operations fail through the workers.
    // With abortive set the connection is reset and unsent bytes dropped.
    void CloseSocket(bool abortive);
    platform::CompletionPort* Port() const { return port_; }

    // The page rule: as many whole pages as held / kPage + 1; bytes behind the held
    // ones are zero. Requires: the handle's lock held.
    void FitPages();
    uint32_t Pages() const { return pages_; }
    // Where the next receive goes and how much room it has (the rest of the page).
    // Requires: the handle's lock held.
    char* RecvPlace() const { return recvBuffer_ + held_; }
    uint32_t RecvRoom() const { return kPage - held_ % kPage; }

    emHandleState state_ = HS_FREE;  // guarded by the handle's lock
    // Receives, posted sends and (outgoing links) the connect in flight.
    int pending_ = 0;             // guarded by the handle's lock
    char* recvBuffer_ = nullptr;  // guarded by the handle's lock
    uint32_t held_ = 0;           // guarded by the handle's lock
    SNet* owner_ = nullptr;       // set before the first post, fixed while operations run
    // Guarded by the handle's lock; network byte order; accepted connections only.
    in_addr_t peer_ = 0;
    unsigned int id_ = 0;  // guarded by the handle's lock
    // Bytes handed to the send path and not yet in the kernel: posted and staged.
    // Changed under the handle's lock; read without it by the flush at shut-down.
    std::atomic<uint64_t> queuedBytes_{0};
    // Bytes of this connection the kernel has taken: whole sends, and the part of a
    // failed one it took before the failure. Changed under the handle's lock; read
    // without it.
    std::atomic<uint64_t> writtenBytes_{0};
    // The most this link may hold queued before it is disconnected; 0 is the network
    // layer's bound. Set by the owner before the first send.
    uint64_t sendLimit_ = 0;  // guarded by the handle's lock
    // How far the owner's receive notification has already searched the held bytes
    // (the HTTP server's chunked bodies), so a message arriving in pieces is read once.
    uint32_t searched_ = 0;  // guarded by the handle's lock

    // The send queue (net_io.cpp). While a send is in flight, later bytes are packed
    // into staged records, full ones first, so small frames share a record; the
    // completion of a send posts what was staged. Staged records are never posted
    // behind a failed send.
    std::deque<SOverlapped*> staged_;  // guarded by the handle's lock; owned
    int postedSends_ = 0;              // guarded by the handle's lock
    // Send records alive, posted and staged: what the link holds. Changed under the
    // handle's lock; the send throttle reads it without, to find the worst link.
    std::atomic<int> sendRecords_{0};
    NetHelper* sendNet_ = nullptr;  // guarded by the handle's lock: counts the records

  private:
    platform::CompletionPort* port_;
    uint32_t pages_ = 0;
    SLock lock_;
};

class NetHelper;

// Free handles for the listening servers, reused first returned, first out.
class SHandlePool {
  public:
    // The process's pool, on the process's network layer.
    SHandlePool();
    explicit SHandlePool(NetHelper* net);
    ~SHandlePool();
    SHandlePool(const SHandlePool&) = delete;
    SHandlePool& operator=(const SHandlePool&) = delete;

    // A handle with a fresh receive buffer (no socket: the accept brings one).
    SHandle* Get();
    void Put(SHandle* handle);
    size_t FreeCount();

  private:
    NetHelper* net_;
    SLock lock_;
    std::deque<SHandle*> free_;  // guarded by lock_
};

}  // namespace Talvik
