#pragma once
// Talvik::STimer: the process's one-shot timers. Each armed timer calls a member function
// of an object with its id and the data copied at arming, once, when its due time
// (wall-clock milliseconds, Clock::NowMilliseconds) has come. Main thread only; no lock.
// Nodes never move once created, so a callback may arm timers (and grow the table) while
// it holds the data reference it was handed.

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/foundation/data.h"

namespace Talvik {

// The callback of one armed timer; the table owns it while the timer is armed.
class STimerBind {
  public:
    virtual ~STimerBind() = default;
    virtual void Call(uint64_t id, Data& data) {
        (void)id;
        (void)data;
    }
};

// Runs a member function of an object: the binding AddTimer makes.
template <class T>
class STimerRealBind : public STimerBind {
  public:
    using Callback = void (T::*)(uint64_t, Data&);

    STimerRealBind(T* object, Callback callback) : object_(object), callback_(callback) {}

    void Call(uint64_t id, Data& data) override { (object_->*callback_)(id, data); }

  private:
    T* object_;
    Callback callback_;
};

// A copy of one armed timer, as STimer::GetTimer hands it out (the binding stays inside).
struct STimerNode {
    int64_t start = 0;   // wall-clock milliseconds at arming
    uint64_t delay = 0;  // due once now - start >= delay
    Data data;
    uint64_t id = 0;
};

class STimer {
  public:
    // 10,000 nodes, growing by 1,000 whenever every node is armed.
    STimer();
    // As above with other sizes; a zero size raises the assertion.
    STimer(unsigned int dwStartSize, unsigned int dwIncSize);
    ~STimer();
    STimer(const STimer&) = delete;
    STimer& operator=(const STimer&) = delete;

    // Arms a timer that calls object->*callback once, delay milliseconds from now, with a
    // copy of *data (nil when data is null). Returns its id (node index << 32 | arming
    // sequence, never 0), or 0 when nothing was armed (null object or callback).
    template <class T>
    uint64_t AddTimer(uint64_t delay, T* object, void (T::*callback)(uint64_t, Data&),
                      const Data* data = nullptr) {
        if (slots_.empty() || object == nullptr || callback == nullptr) {
            return 0;
        }
        return Arm(delay, std::make_unique<STimerRealBind<T>>(object, callback), data);
    }

    // Disarms a timer without firing it. 0 does nothing; an id that has fired or been
    // deleted raises the assertion, so holders clear their stored id in the callback.
    void DelTimer(const uint64_t& id);

    // The main loop's three calls: is anything armed, how long until the first timer is
    // due (0 when it already is; ask only while HaveTimer), and fire every due timer.
    bool HaveTimer() const { return heapSize_ != 0; }
    uint64_t GetWaitTime() const;
    void Update();

    // The next arming sequence: 2, 3, ... 4,294,967,295, 1, 2, ...; never 0.
    uint32_t NewSequence();

    // Queries of one armed timer; an id that is not armed raises the assertion.
    uint64_t GetEndTime(const uint64_t& id) const;  // milliseconds until due, 0 when due
    Data GetTimerData(const uint64_t& id) const;
    STimerNode GetTimer(const uint64_t& id) const;

    unsigned int NodeCount() const { return nodeCount_; }

    // Tests: the arming order the next timer takes; past 4,294,967,295 the armed timers
    // are renumbered, which tests reach through this.
    void SetArmOrderForTest(uint64_t order);

  private:
    static constexpr uint32_t kNoNode = 0xFFFFFFFFu;
    // No entry has it: its lower half would be the index kNoNode.
    static constexpr uint64_t kNoKey = ~uint64_t{0};

    // A node is 96 bytes on a 32-byte boundary, so its first 32 bytes always sit in one
    // cache line: they hold everything firing and freeing touch (the binding, the id, the
    // free-list fields and the data's kind), and the times, written at arming only, follow.
    struct alignas(32) Slot {
        uint64_t id = 0;  // index << 32; the low half is the sequence while armed, else 0
        std::unique_ptr<STimerBind> binding;
        int free = 1;
        uint32_t nextFree = kNoNode;
        Data data;
        int64_t start = 0;  // meaningful while armed only
        uint64_t delay = 0;
    };

    // The armed timers form a 4-ary heap ordered by due time, then by arming order, which
    // is the order of a list sorted by due time with ties in arming order. An entry is 16
    // bytes: the arming order (upper half) over the node index (lower half), and the due
    // time with its sign bit flipped, so that the two words compare as one unsigned 128-bit
    // number (a compare and a subtract with borrow) and four siblings fill one cache line.
    //
    // Deleting is lazy: the node is freed and its entry stays in the heap, stale, until it
    // reaches the head or the heap is compacted, so no entry has to be found or moved out
    // of the middle. An entry is stale when its key is not its node's live key: the node is
    // free, or armed again under a later arming order (a node is reused at once). The live
    // keys sit in an array of their own, 8 bytes a node, so that telling stale entries
    // apart reads no node. The head is never stale: every path that can make it so drops
    // the stale heads before returning, so HaveTimer and GetWaitTime read it as it is.
    static constexpr uint32_t kArity = 4;
    struct alignas(16) HeapEntry {
        uint64_t key;   // arming order << 32 | node index
        uint64_t rank;  // the due time, sign bit flipped
        uint32_t Index() const { return static_cast<uint32_t>(key); }
        int64_t Due() const { return static_cast<int64_t>(rank ^ kSignBit); }
        static uint64_t Rank(int64_t due) { return static_cast<uint64_t>(due) ^ kSignBit; }
        static constexpr uint64_t kSignBit = uint64_t{1} << 63;
    };
    // An entry as the one unsigned 128-bit number the heap orders by.
    __extension__ using Wide = unsigned __int128;
    static Wide Widen(const HeapEntry& entry) {
        return (static_cast<Wide>(entry.rank) << 64) | entry.key;
    }
    // Entries ahead of position 0, so that siblings 4p+1 .. 4p+4 share a line.
    static constexpr uint32_t kHeapPad = kArity - 1;
    struct HeapFree {
        void operator()(HeapEntry* entries) const;
    };

    void Init(unsigned int dwStartSize, unsigned int dwIncSize);
    uint64_t Arm(uint64_t delay, std::unique_ptr<STimerBind> binding, const Data* data);
    bool Grow();
    void AddSlots(uint32_t count);
    void Release(Slot& slot);
    // Calls the timer's binding and hands it back, unless the call throws.
    std::unique_ptr<STimerBind> Fire(Slot& slot, uint64_t id);
    bool IsArmed(uint64_t id) const;
    // The node an armed id names, after the checks whose texts the caller gives.
    const Slot& Find(uint64_t id, const char* notInit, const char* badIndex, const char* isFree,
                     const char* otherId) const;

    static bool Before(const HeapEntry& a, const HeapEntry& b) { return Widen(a) < Widen(b); }
    // The earlier of two entries, chosen without a branch: which child wins is random in a
    // heap, so a branch would be mispredicted half the time. GCC turns a plain conditional
    // (and hints of unpredictability) into a branch here, so x86-64 compares the two
    // 128-bit numbers and moves the pointer by hand: five instructions, the half of what
    // the masks of the portable form cost, on the loop that pops every fired timer.
    static const HeapEntry* Pick(const HeapEntry* a, const HeapEntry* b) {
#if defined(__x86_64__)
        uint64_t key = b->key;
        uint64_t rank = b->rank;
        // key - a.key borrows when b's low word is below a's; rank - a.rank - borrow then
        // borrows exactly when b is below a as a whole, and the move takes b.
        asm("cmpq %[aKey], %[key]\n\t"
            "sbbq %[aRank], %[rank]\n\t"
            "cmovbq %[b], %[a]"
            : [a] "+r"(a), [key] "+r"(key), [rank] "+r"(rank)
            : [aKey] "m"(a->key), [aRank] "m"(a->rank), [b] "r"(b)
            : "cc");
        return a;
#else
        const uintptr_t takeB = 0u - static_cast<uintptr_t>(Before(*b, *a));
        const uintptr_t from = reinterpret_cast<uintptr_t>(a);
        return reinterpret_cast<const HeapEntry*>(
            from ^ ((from ^ reinterpret_cast<uintptr_t>(b)) & takeB));
#endif
    }
    HeapEntry& HeapAt(uint32_t pos) const {
        return heap_.get()[kHeapPad + pos];
    }
    bool IsStale(const HeapEntry& entry) const {
        return liveKey_[entry.Index()] != entry.key;
    }
    void ReserveHeap(size_t capacity);
    // Drops every stale entry and makes a heap of the rest.
    void Compact();
    void SiftDown(uint32_t pos);
    // The earliest of the children from position first on that lie below size: a whole
    // group as a small tournament (two independent pairs, then their winners), a partial
    // one in turn. Requires: first < size.
    const HeapEntry* EarliestChild(uint32_t first, uint32_t size) const;
    // Gives the armed timers arming orders 0, 1, ... in their present order, once the
    // 32 bits of the order are used up.
    void RenumberOrders();
    // Requires: at least two entries.
    uint32_t NextHeadIndex() const;
    void SiftUp(uint32_t pos);
    // Requires: at least one entry.
    void PopHead();
    void DropStaleHeads();

    // Node storage: blocks that are never moved or freed before the table, and the node
    // pointers by index.
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::vector<Slot*> slots_;
    std::unique_ptr<HeapEntry[], HeapFree> heap_;
    uint32_t heapSize_ = 0;    // entries, the stale ones included
    uint32_t staleCount_ = 0;  // entries whose timer was deleted
    // By node index: the key of its armed timer's entry, kNoKey while free.
    std::vector<uint64_t> liveKey_;
    uint32_t freeHead_ = kNoNode;
    unsigned int nodeCount_ = 0;
    unsigned int incSize_ = 0;
    uint32_t sequence_ = 1;
    uint64_t armOrder_ = 0;
};

}  // namespace Talvik
