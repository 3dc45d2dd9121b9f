#include "framework/runtime/loop/s_timer.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

#include "framework/foundation/clock.h"
#include "framework/foundation/print_sys.h"
#include "framework/foundation/singleton.h"

namespace Talvik {

namespace {

[[noreturn]] void Assert(const char* text) {
    SSingleton<PrintSys>::Instance()->SASSERT("%s", text);
}

// start + delay, the delay read as a signed number as the game arms it: a delay past
// 2^63 is a negative span, due at once (a scrolling announcement whose end has passed
// arms (end - now) x 1000). Held at the ends of the range instead of wrapping.
int64_t DueTime(int64_t start, uint64_t delay) {
    const int64_t span = static_cast<int64_t>(delay);
    if (span > 0 && start > INT64_MAX - span) {
        return INT64_MAX;
    }
    if (span < 0 && start < INT64_MIN - span) {
        return INT64_MIN;
    }
    return start + span;
}

// due - now in milliseconds, 0 when due is not later than now.
uint64_t TimeLeft(int64_t due, int64_t now) {
    return due > now ? static_cast<uint64_t>(due) - static_cast<uint64_t>(now) : 0;
}

}  // namespace

STimer::STimer() : STimer(10000, 1000) {}

STimer::STimer(unsigned int dwStartSize, unsigned int dwIncSize) {
    Init(dwStartSize, dwIncSize);
}

STimer::~STimer() = default;

void STimer::Init(unsigned int dwStartSize, unsigned int dwIncSize) {
    if (dwStartSize == 0) {
        Assert("STimer::Init 参数错误:dwStartSize==0");
    }
    if (dwIncSize == 0) {
        Assert("STimer::Init 参数错误:dwIncSize==0");
    }
    incSize_ = dwIncSize;
    AddSlots(dwStartSize);
}

void STimer::AddSlots(uint32_t count) {
    // Everything that can fail to allocate comes first, so a failure leaves the table as it was.
    auto block = std::make_unique<Slot[]>(count);
    const size_t total = static_cast<size_t>(nodeCount_) + count;
    slots_.reserve(total);
    // Compacting before the stale entries outnumber the live ones keeps the heap within
    // twice the nodes: no reallocation while arming.
    ReserveHeap(2 * total);
    liveKey_.resize(total, kNoKey);

    // Only called with the free list empty: the new nodes become it, in index order.
    const uint32_t first = nodeCount_;
    for (uint32_t i = 0; i < count; ++i) {
        Slot& slot = block[i];
        slot.id = static_cast<uint64_t>(first + i) << 32;
        slot.nextFree = i + 1 < count ? first + i + 1 : kNoNode;
        slots_.push_back(&slot);
    }
    freeHead_ = first;
    nodeCount_ = first + count;
    blocks_.push_back(std::move(block));
}

void STimer::HeapFree::operator()(HeapEntry* entries) const {
    ::operator delete[](entries, std::align_val_t{64});
}

void STimer::ReserveHeap(size_t capacity) {
    // Aligned so that each group of siblings starts a cache line.
    void* memory =
        ::operator new[]((kHeapPad + capacity) * sizeof(HeapEntry), std::align_val_t{64});
    std::unique_ptr<HeapEntry[], HeapFree> entries(static_cast<HeapEntry*>(memory));
    if (heap_ != nullptr) {
        std::copy_n(heap_.get() + kHeapPad, heapSize_, entries.get() + kHeapPad);
    }
    heap_ = std::move(entries);
}

void STimer::Compact() {
    uint32_t kept = 0;
    for (uint32_t pos = 0; pos < heapSize_; ++pos) {
        if (!IsStale(HeapAt(pos))) {
            HeapAt(kept++) = HeapAt(pos);
        }
    }
    heapSize_ = kept;
    staleCount_ = 0;
    // Bottom-up, each parent sifted down into the heaps below it: linear in the entries.
    for (uint32_t pos = kept > 1 ? (kept - 2) / kArity + 1 : 0; pos-- > 0;) {
        SiftDown(pos);
    }
}

void STimer::SiftDown(uint32_t pos) {
    const HeapEntry entry = HeapAt(pos);
    for (;;) {
        const uint32_t first = kArity * pos + 1;
        if (first >= heapSize_) {
            break;
        }
        const HeapEntry* earliest = EarliestChild(first, heapSize_);
        if (!Before(*earliest, entry)) {
            break;
        }
        HeapAt(pos) = *earliest;
        pos = first + static_cast<uint32_t>(earliest - &HeapAt(first));
    }
    HeapAt(pos) = entry;
}

const STimer::HeapEntry* STimer::EarliestChild(uint32_t first, uint32_t size) const {
    const HeapEntry* group = &HeapAt(first);
    if (first + kArity <= size) {
        return Pick(Pick(group, group + 1), Pick(group + 2, group + 3));
    }
    const HeapEntry* best = group;
    for (uint32_t c = 1; first + c < size; ++c) {
        best = Pick(best, group + c);
    }
    return best;
}

void STimer::SetArmOrderForTest(uint64_t order) {
    // A stale entry could otherwise meet its node armed again under the same order.
    Compact();
    armOrder_ = order;
}

void STimer::RenumberOrders() {
    // Only the armed timers take new orders: the stale entries go first.
    Compact();
    std::vector<uint32_t> byOrder(heapSize_);
    for (uint32_t pos = 0; pos < heapSize_; ++pos) {
        byOrder[pos] = pos;
    }
    std::sort(byOrder.begin(), byOrder.end(),
              [this](uint32_t a, uint32_t b) { return HeapAt(a).key < HeapAt(b).key; });
    // Every pair keeps its relative order, so the heap stays a heap.
    for (uint32_t order = 0; order < heapSize_; ++order) {
        HeapEntry& entry = HeapAt(byOrder[order]);
        entry.key = (static_cast<uint64_t>(order) << 32) | entry.Index();
        liveKey_[entry.Index()] = entry.key;
    }
    armOrder_ = heapSize_;
}

bool STimer::Grow() {
    // The index lives in the upper half of an id and kNoNode is never an index.
    const uint32_t room = kNoNode - nodeCount_;
    if (room == 0) {
        return false;
    }
    AddSlots(incSize_ < room ? incSize_ : room);
    return true;
}

uint32_t STimer::NewSequence() {
    ++sequence_;
    if (sequence_ == 0) {
        ++sequence_;
    }
    return sequence_;
}

uint64_t STimer::Arm(uint64_t delay, std::unique_ptr<STimerBind> binding, const Data* data) {
    Data copy;
    if (data != nullptr) {
        copy = *data;
    }
    if (freeHead_ == kNoNode && !Grow()) {
        return 0;
    }
    const uint32_t index = freeHead_;
    Slot& slot = *slots_[index];
    freeHead_ = slot.nextFree;
    slot.nextFree = kNoNode;
    // Freed nodes come back in firing order, scattered over the blocks: fetch the next
    // one's line now rather than stall on it at the next arming.
    if (freeHead_ != kNoNode) {
        __builtin_prefetch(slots_[freeHead_]);
    }

    slot.start = Clock::NowMilliseconds();
    slot.delay = delay;
    if (data != nullptr) {
        slot.data.swap(copy);
    }
    slot.id = (static_cast<uint64_t>(index) << 32) | NewSequence();
    slot.binding = std::move(binding);
    slot.free = 0;

    if (armOrder_ > 0xFFFFFFFFu) {
        RenumberOrders();
    }
    // Each compaction costs the entries it drops, at least half of those it reads.
    if (staleCount_ > heapSize_ - staleCount_) {
        Compact();
    }
    // Room was reserved when the nodes were made: no reallocation here.
    const uint32_t pos = heapSize_++;
    HeapAt(pos) =
        HeapEntry{(armOrder_++ << 32) | index, HeapEntry::Rank(DueTime(slot.start, delay))};
    liveKey_[index] = HeapAt(pos).key;
    SiftUp(pos);
    return slot.id;
}

void STimer::DelTimer(const uint64_t& id) {
    const uint64_t key = id;  // the caller's variable may change while the node is reset
    if (key == 0) {
        return;
    }
    if (slots_.empty()) {
        Assert("STimer::DelTimer STimer还未初始化");
    }
    if ((key >> 32) >= nodeCount_) {
        Assert("STimer::DelTimer 参数无效:id无效");
    }
    Slot& slot = *slots_[key >> 32];
    if (slot.free != 0 || slot.id != key) {
        Assert("STimer::DelTimer 定时器已经被删除");
    }
    Release(slot);
}

void STimer::Release(Slot& slot) {
    const uint32_t index = static_cast<uint32_t>(slot.id >> 32);
    // The binding is destroyed last, once the table is consistent again.
    std::unique_ptr<STimerBind> binding = std::move(slot.binding);
    if (!slot.data.IsNil()) {
        slot.data.Clear();
    }
    slot.id &= ~static_cast<uint64_t>(0xFFFFFFFFu);
    slot.free = 1;
    // A freed node is reused first.
    slot.nextFree = freeHead_;
    freeHead_ = index;
    liveKey_[index] = kNoKey;
    // Its entry stays behind, stale; if it is the head, it goes now.
    ++staleCount_;
    DropStaleHeads();
}

bool STimer::IsArmed(uint64_t id) const {
    const uint64_t index = id >> 32;
    if (index >= nodeCount_) {
        return false;
    }
    const Slot& slot = *slots_[index];
    return slot.free == 0 && slot.id == id;
}

uint64_t STimer::GetWaitTime() const {
    if (heapSize_ == 0) {
        return 0;
    }
    return TimeLeft(HeapAt(0).Due(), Clock::NowMilliseconds());
}

void STimer::Update() {
    if (slots_.empty()) {
        return;
    }
    int64_t now = Clock::NowMilliseconds();
    while (heapSize_ != 0 && HeapAt(0).Due() <= now) {
        Slot& slot = *slots_[HeapAt(0).Index()];
        const uint64_t id = slot.id;
        // The next head's node is fetched while this callback runs.
        if (heapSize_ > 1) {
            __builtin_prefetch(slots_[NextHeadIndex()]);
        }
        const std::unique_ptr<STimerBind> binding = Fire(slot, id);
        now = Clock::NowMilliseconds();
        // The callback may have deleted its own timer (and the node may be armed anew);
        // nodes never move, so the reference still names the same node. Either way the
        // entry is stale now and leaves the heap at the latest when it is the head.
        if (IsArmed(id)) {
            Release(slot);
        }
    }
}

std::unique_ptr<STimerBind> STimer::Fire(Slot& slot, uint64_t id) {
    // The binding leaves the node for the call, so a callback that deletes its own timer
    // does not destroy the object it is running in; the caller destroys it once the node is
    // freed. When the call throws and the timer is still armed, the binding goes back: the
    // timer stays armed as it was.
    struct Holder {
        STimer& table;
        Slot& slot;
        uint64_t id;
        std::unique_ptr<STimerBind> binding;
        bool returned = false;
        ~Holder() {
            if (!returned && table.IsArmed(id) && slot.binding == nullptr) {
                slot.binding = std::move(binding);
            }
        }
    } holder{*this, slot, id, std::move(slot.binding)};
    // Null only when Update runs inside this timer's own callback: it has fired already.
    if (holder.binding != nullptr) {
        holder.binding->Call(id, slot.data);
    }
    holder.returned = true;
    return std::move(holder.binding);
}

const STimer::Slot& STimer::Find(uint64_t id, const char* notInit, const char* badIndex,
                                 const char* isFree, const char* otherId) const {
    if (slots_.empty()) {
        Assert(notInit);
    }
    if ((id >> 32) >= nodeCount_) {
        Assert(badIndex);
    }
    const Slot& slot = *slots_[id >> 32];
    if (slot.free != 0) {
        Assert(isFree);
    }
    if (slot.id != id) {
        Assert(otherId);
    }
    return slot;
}

uint64_t STimer::GetEndTime(const uint64_t& id) const {
    const Slot& slot = Find(id, "STimer::GetEndTime STimer还未初始化", "STimer::GetEndTime 错误1",
                            "STimer::GetEndTime 错误2", "STimer::GetEndTime 错误3");
    return TimeLeft(DueTime(slot.start, slot.delay), Clock::NowMilliseconds());
}

Data STimer::GetTimerData(const uint64_t& id) const {
    return Find(id, "STimer::GetTimerData STimer还未初始化", "STimer::GetTimerData 错误1",
                "STimer::GetTimerData 错误2", "STimer::GetTimerData 错误3")
        .data;
}

STimerNode STimer::GetTimer(const uint64_t& id) const {
    const char* gone = "STimer::GetTimer 定时器已经被删除";
    const Slot& slot = Find(id, "STimer::GetTimer STimer还未初始化",
                            "STimer::GetTimer 参数无效:id无效", gone, gone);
    STimerNode node;
    node.start = slot.start;
    node.delay = slot.delay;
    node.data = slot.data;
    node.id = slot.id;
    return node;
}

uint32_t STimer::NextHeadIndex() const {
    // The head's successor is the earliest of its children.
    return EarliestChild(1, heapSize_)->Index();
}

void STimer::SiftUp(uint32_t pos) {
    const HeapEntry entry = HeapAt(pos);
    while (pos > 0) {
        const uint32_t parent = (pos - 1) / kArity;
        if (!Before(entry, HeapAt(parent))) {
            break;
        }
        HeapAt(pos) = HeapAt(parent);
        pos = parent;
    }
    HeapAt(pos) = entry;
}

void STimer::PopHead() {
    const uint32_t last = --heapSize_;
    if (last == 0) {
        return;
    }
    const HeapEntry moved = HeapAt(last);
    // The hole goes down along the earliest children to a leaf without comparing against
    // the entry from the end, which then rises from there: fewer comparisons than a plain
    // sift-down, since that entry was a leaf and usually belongs near the bottom.
    const uint32_t size = last;
    uint32_t pos = 0;
    for (;;) {
        const uint32_t first = kArity * pos + 1;
        if (first >= size) {
            break;
        }
        const HeapEntry* winner = EarliestChild(first, size);
        HeapAt(pos) = *winner;
        pos = first + static_cast<uint32_t>(winner - &HeapAt(first));
    }
    HeapAt(pos) = moved;
    SiftUp(pos);
}

void STimer::DropStaleHeads() {
    while (heapSize_ != 0 && IsStale(HeapAt(0))) {
        PopHead();
        --staleCount_;
    }
}

}  // namespace Talvik
