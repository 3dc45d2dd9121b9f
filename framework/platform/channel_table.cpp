/*
 * Keeps a singly linked record queue and a slot table grown in chunks of 256 channels, each
 * allocated on first use and deleted only by the destructor. Acquire reuses released indexes, the
 * last released first, before fresh ones.
 */
#include "framework/platform/channel_table.h"

namespace Talvik::platform {

void RecordFifo::Push(IoRecord* record) {
    // Cleared so the new tail ends the list even if the record still carries a stale link.
    record->next = nullptr;
    if (tail_ == nullptr) {
        head_ = record;
    } else {
        tail_->next = record;
    }
    tail_ = record;
}

IoRecord* RecordFifo::Pop() {
    IoRecord* record = head_;
    if (record != nullptr) {
        head_ = record->next;
        if (head_ == nullptr) {
            // Emptied: tail drops too, or the next Push would link onto a popped record.
            tail_ = nullptr;
        }
        record->next = nullptr;
    }
    return record;
}

ChannelTable::~ChannelTable() {
    for (auto& chunk : chunks_) {
        delete[] chunk.load(std::memory_order_relaxed);
    }
}

Channel* ChannelTable::Acquire(uint32_t* index) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!free_.empty()) {
        *index = free_.back();
        free_.pop_back();
        return Find(*index);
    }
    if (used_ >= kMaxChunks * kChunkSize) {
        return nullptr;
    }
    uint32_t chunk = used_ >> kChunkBits;
    if (chunks_[chunk].load(std::memory_order_relaxed) == nullptr) {
        // The release store pairs with Find's acquire load, so a reader without the mutex sees a
        // constructed chunk.
        chunks_[chunk].store(new Channel[kChunkSize], std::memory_order_release);
    }
    *index = used_++;
    return Find(*index);
}

Channel* ChannelTable::Find(uint32_t index) const {
    // Index 300 gives chunk 1 and slot 300 & 255 = 44.
    uint32_t chunk = index >> kChunkBits;
    if (chunk >= kMaxChunks) {
        return nullptr;
    }
    Channel* slots = chunks_[chunk].load(std::memory_order_acquire);
    return slots == nullptr ? nullptr : &slots[index & (kChunkSize - 1)];
}

void ChannelTable::Release(uint32_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(index);
}

}  // namespace Talvik::platform
