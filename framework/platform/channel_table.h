#pragma once
// The completion port's per-socket state and the table that holds it. Slots are
// never freed while the port lives, only reused under a new generation, so a worker
// holding an old epoll event can always look its slot up and see that it is stale.
// Any thread: a slot's fields are guarded by its own mutex; the free list by the
// table's mutex, which is taken after a slot's mutex, never before.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "framework/platform/io_handle.h"
#include "framework/platform/io_record.h"
#include "framework/platform/unique_fd.h"

namespace Talvik::platform {

// First-in first-out list of records, linked through IoRecord::next.
class RecordFifo {
  public:
    bool Empty() const { return head_ == nullptr; }
    IoRecord* Front() const { return head_; }
    void Push(IoRecord* record);
    IoRecord* Pop();

  private:
    IoRecord* head_ = nullptr;
    IoRecord* tail_ = nullptr;
};

struct Channel {
    std::mutex mutex;
    // Every system call on fd is made with mutex held, so closing fd under mutex never
    // races a call that still names it.
    uint32_t generation = 0;     // guarded by mutex
    bool open = false;           // guarded by mutex
    UniqueFd fd;                 // guarded by mutex
    IoHandle* handle = nullptr;  // guarded by mutex
    // guarded by mutex: the epoll events last armed (EPOLLONESHOT); 0 = none
    uint32_t armed = 0;
    // guarded by mutex: set by the first failed send, so later sends fail too
    int send_error = 0;
    // guarded by mutex: the last receive filled its room, so more may be waiting
    bool recv_full = false;
    IoRecord* recv = nullptr;     // guarded by mutex
    IoRecord* connect = nullptr;  // guarded by mutex
    RecordFifo sends;             // guarded by mutex
    RecordFifo accepts;           // guarded by mutex
};

class ChannelTable {
  public:
    static constexpr uint32_t kChunkBits = 8;
    static constexpr uint32_t kChunkSize = 1u << kChunkBits;
    static constexpr uint32_t kMaxChunks = 4096;  // a million sockets at once

    ChannelTable() = default;
    ~ChannelTable();
    ChannelTable(const ChannelTable&) = delete;
    ChannelTable& operator=(const ChannelTable&) = delete;

    // A free slot (not locked), or null when the table is full.
    Channel* Acquire(uint32_t* index);
    // The slot at index, or null when no slot was ever handed out there. Lock-free.
    Channel* Find(uint32_t index) const;
    // Requires: the slot is no longer open.
    void Release(uint32_t index);

  private:
    std::mutex mutex_;
    std::vector<uint32_t> free_;  // guarded by mutex_
    uint32_t used_ = 0;           // guarded by mutex_: slots handed out at least once
    std::atomic<Channel*> chunks_[kMaxChunks]{};
};

}  // namespace Talvik::platform
