#pragma once
// The caller's key for one socket on the completion port. The caller owns it (the
// network classes embed one per connection handle) and keeps it alive until every
// operation posted on it has completed; the port hands it back with each completion.
// Any thread; the port updates its fields atomically.

#include <atomic>
#include <cstdint>

namespace Talvik::platform {

class CompletionPort;

class IoHandle {
  public:
    IoHandle() = default;
    IoHandle(const IoHandle&) = delete;
    IoHandle& operator=(const IoHandle&) = delete;

    // The associated socket, -1 when none. Owned by the port: the caller may set
    // options on it while it is associated, never close it.
    int Socket() const { return fd_.load(std::memory_order_acquire); }
    bool IsAssociated() const { return token_.load(std::memory_order_acquire) != 0; }
    // What the kernel reported, just before the port closed the socket, as the bytes of
    // its stream the peer had not acknowledged; -1 when it could not tell, or while the
    // socket is associated.
    int64_t UnacknowledgedAtClose() const {
        return unacknowledgedAtClose_.load(std::memory_order_acquire);
    }

  private:
    friend class CompletionPort;

    // Slot index in the low half, the slot's generation in the high half; 0 = none.
    std::atomic<uint64_t> token_{0};
    std::atomic<int> fd_{-1};
    std::atomic<int64_t> unacknowledgedAtClose_{-1};
};

}  // namespace Talvik::platform
