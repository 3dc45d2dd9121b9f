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
    bool HaveTimer() const { return !heap_.empty(); }
    uint64_t GetWaitTime() const;
    void Update();

    // The next arming sequence: 2, 3, ... 4,294,967,295, 1, 2, ...; never 0.
    uint32_t NewSequence();

    // Queries of one armed timer; an id that is not armed raises the assertion.
    uint64_t GetEndTime(const uint64_t& id) const;  // milliseconds until due, 0 when due
    Data GetTimerData(const uint64_t& id) const;
    STimerNode GetTimer(const uint64_t& id) const;

    unsigned int NodeCount() const { return nodeCount_; }

  private:
    static constexpr uint32_t kNoNode = 0xFFFFFFFFu;

    // The fields of arming and firing come first, so they share a cache line.
    struct Slot {
        uint64_t id = 0;  // index << 32; the low half is the sequence while armed, else 0
        std::unique_ptr<STimerBind> binding;
        int free = 1;
        uint32_t nextFree = kNoNode;
        int64_t start = 0;
        uint64_t delay = 0;
        Data data;
    };

    // The armed timers form a 4-ary heap ordered by due time, then by arming order, which
    // is the order of a list sorted by due time with ties in arming order.
    static constexpr uint32_t kArity = 4;
    struct HeapEntry {
        int64_t due;
        uint64_t order;
        uint32_t index;
    };

    void Init(unsigned int dwStartSize, unsigned int dwIncSize);
    uint64_t Arm(uint64_t delay, std::unique_ptr<STimerBind> binding, const Data* data);
    bool Grow();
    void AddSlots(uint32_t count);
    void Release(Slot& slot);
    void Fire(Slot& slot, uint64_t id);
    bool IsArmed(uint64_t id) const;
    // The node an armed id names, after the checks whose texts the caller gives.
    const Slot& Find(uint64_t id, const char* notInit, const char* badIndex, const char* isFree,
                     const char* otherId) const;

    static bool Before(const HeapEntry& a, const HeapEntry& b) {
        // One wide comparison of (due, order): no data-dependent branch on the tie.
        __extension__ using Wide = __int128;
        const Wide ka = static_cast<Wide>(a.due) * (Wide(1) << 64) + static_cast<Wide>(a.order);
        const Wide kb = static_cast<Wide>(b.due) * (Wide(1) << 64) + static_cast<Wide>(b.order);
        return ka < kb;
    }
    // Requires: at least two armed timers.
    uint32_t NextHeadIndex() const;
    void Place(uint32_t pos, const HeapEntry& entry);
    void SiftUp(uint32_t pos);
    void RemoveFromHeap(uint32_t pos);

    // Node storage: blocks that are never moved or freed before the table, and the node
    // pointers by index.
    std::vector<std::unique_ptr<Slot[]>> blocks_;
    std::vector<Slot*> slots_;
    std::vector<HeapEntry> heap_;
    std::vector<uint32_t> heapPos_;  // by node index: where an armed node sits in heap_
    uint32_t freeHead_ = kNoNode;
    unsigned int nodeCount_ = 0;
    unsigned int incSize_ = 0;
    uint32_t sequence_ = 1;
    uint64_t armOrder_ = 0;
};

}  // namespace Talvik
