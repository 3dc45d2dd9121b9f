/*
 * Tests STimer, which fires member callbacks at due times read from a Clock that tests can pin.
 * AddTimer copies the caller's Data and returns an id whose high 32 bits name a pool node and
 * whose low 32 bits hold a sequence number. Update fires every due timer. DelTimer and the query
 * methods refuse an id whose node is free or has been reused under a new sequence. Timers fire by
 * due time, with ties broken by arming order, and callbacks may arm and delete timers during
 * Update. A failed check prints its text plus a generic line and throws an int, which these tests
 * catch and capture.
 */
#include "framework/runtime/loop/s_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "framework/foundation/clock.h"
#include "support/output_capture.h"

namespace {

using Talvik::Clock;
using Talvik::Data;
using Talvik::STimer;

// Every test starts the clock at this fixed instant, so due times can be reproduced.
constexpr int64_t kStart = 1700000000000;  // 2023-11-15, any fixed wall-clock time
constexpr uint64_t kHour = 3600000;

// Builds an id the way STimer reports it. For example, MakeId(1, 3) = (1 << 32) | 3 = 4294967296 +
// 3 = 4294967299.
uint64_t MakeId(uint64_t index, uint64_t sequence) {
    return index << 32 | sequence;
}

// Records every firing; an optional action runs inside the callback.
class Recorder {
  public:
    // This is the callback shape AddTimer binds. data is the timer's own stored copy, so a
    // callback may write to it.
    void OnTimer(uint64_t id, Data& data) {
        fired.push_back(id);
        // A timer armed without data has a nil copy, and its label reads as an empty string.
        labels.push_back(data["label"].ToString());
        if (action) {
            action(id, data);
        }
    }

    std::vector<uint64_t> fired;
    std::vector<std::string> labels;
    std::function<void(uint64_t, Data&)> action;
};

Data Label(const std::string& label) {
    Data d;
    d["label"] = label;
    return d;
}

class STimerTest : public ::testing::Test {
  protected:
    void SetUp() override { Clock::SetForTest(kStart); }
    void TearDown() override { Clock::ResetForTest(); }

    // AddTimer copies d, so the local copy may go out of scope after the call.
    uint64_t Arm(STimer& timer, uint64_t delay, const std::string& label = "") {
        const Data d = Label(label);
        return timer.AddTimer(delay, &recorder_, &Recorder::OnTimer, &d);
    }

    Recorder recorder_;
};

// The first id is node 0 with sequence 2, and the second is node 1 with sequence 3, so one
// sequence counter serves all nodes. The default pool holds 10000 nodes.
TEST_F(STimerTest, IdsCarryNodeIndexAndSequence) {
    STimer timer;
    EXPECT_FALSE(timer.HaveTimer());
    const uint64_t first = Arm(timer, 1000);
    const uint64_t second = Arm(timer, 1000);
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(second, 4294967299u);
    EXPECT_EQ(second, MakeId(1, 3));
    EXPECT_TRUE(timer.HaveTimer());
    EXPECT_EQ(timer.NodeCount(), 10000u);
}

// Firing frees node 0, and rearming it takes sequence 3. The stale id (node 0, sequence 2) then
// fails to match, so DelTimer asserts instead of cancelling the new timer.
TEST_F(STimerTest, FiredNodeIsReusedAndItsOldIdRefused) {
    STimer timer;
    const uint64_t first = Arm(timer, 0);
    timer.Update();
    ASSERT_EQ(recorder_.fired, std::vector<uint64_t>{first});
    EXPECT_FALSE(timer.HaveTimer());

    const uint64_t again = Arm(timer, 0);
    EXPECT_EQ(again, MakeId(0, 3));
    korvath_test::OutputCapture capture;
    EXPECT_THROW(timer.DelTimer(first), int);
    EXPECT_EQ(capture.ConsoleLines(),
              (std::vector<std::string>{"STimer::DelTimer 定时器已经被删除", "SASSERT中断"}));
    // The refusal left the new timer armed.
    timer.DelTimer(again);
    EXPECT_FALSE(timer.HaveTimer());
}

// Freed nodes are reused last-freed-first. Deleting b frees node 1, which the next arm takes. Then
// a (node 0) and c (node 2) are freed, so node 2 comes back first, then node 0, then the fresh
// node 3.
TEST_F(STimerTest, DeletedNodesAreReusedLastFreedFirst) {
    STimer timer;
    const uint64_t a = Arm(timer, 100);
    const uint64_t b = Arm(timer, 100);
    const uint64_t c = Arm(timer, 100);
    timer.DelTimer(b);
    EXPECT_EQ(Arm(timer, 100) >> 32, 1u);
    timer.DelTimer(a);
    timer.DelTimer(c);
    EXPECT_EQ(Arm(timer, 100) >> 32, 2u);
    EXPECT_EQ(Arm(timer, 100) >> 32, 0u);
    EXPECT_EQ(Arm(timer, 100) >> 32, 3u);
}

// Each label is its arming index. For example, delays {300,100,200,100,0,300} fire timer 4 at 0
// ms, then 1 and 3 at 100 ms in arming order, then 2 at 200 ms, then 0 and 5 at 300 ms.
TEST_F(STimerTest, FiresByDueTimeWithTiesInArmingOrder) {
    struct Case {
        std::vector<uint64_t> delays;
        std::string order;  // labels in firing order; label i is the i-th armed
    };
    const Case cases[] = {
        {{300, 100, 200, 100, 0, 300}, "413205"},
        {{50, 50, 50, 50}, "0123"},
        {{500, 10}, "10"},
        {{0, 0, 7}, "012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("firing order " + c.order);
        Clock::SetForTest(kStart);
        Recorder recorder;
        STimer timer;
        for (size_t i = 0; i < c.delays.size(); ++i) {
            const Data d = Label(std::to_string(i));
            timer.AddTimer(c.delays[i], &recorder, &Recorder::OnTimer, &d);
        }
        // One millisecond at a time: nothing fires before its due time.
        for (int64_t t = 0; t <= 600; ++t) {
            Clock::SetForTest(kStart + t);
            timer.Update();
            // At each millisecond the fired count must equal the number of delays at or below t,
            // so no timer fires early or waits past its due time.
            EXPECT_EQ(recorder.fired.size(), static_cast<size_t>(std::count_if(
                                                 c.delays.begin(), c.delays.end(),
                                                 [&](uint64_t d) { return int64_t(d) <= t; })));
        }
        std::string order;
        for (const std::string& label : recorder.labels) {
            order += label;
        }
        EXPECT_EQ(order, c.order);
    }
}

// In every case the timer is already overdue when armed. GetWaitTime and GetEndTime clamp to 0
// rather than wrapping, and the next Update fires it.
TEST_F(STimerTest, ADelayNegativeAsASignedNumberIsDueAtOnce) {
    struct Case {
        const char* name;
        uint64_t delay;
    };
    const Case cases[] = {
        {"five seconds ago", static_cast<uint64_t>(int64_t{-5000})},
        {"one millisecond ago", static_cast<uint64_t>(int64_t{-1})},
        {"the most negative", uint64_t{1} << 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        STimer timer;
        const Data d = Label("late");
        const uint64_t id = timer.AddTimer(c.delay, &recorder, &Recorder::OnTimer, &d);
        EXPECT_EQ(timer.GetWaitTime(), 0u);
        EXPECT_EQ(timer.GetEndTime(id), 0u);
        timer.Update();
        EXPECT_EQ(recorder.fired, std::vector<uint64_t>{id});
    }
}

// Due times are absolute. c is due at +250 and fires first. a and b are both due at +300, and the
// tie goes to a, which was armed earlier.
TEST_F(STimerTest, SameDueTimeArmedAtDifferentMomentsFiresInArmingOrder) {
    STimer timer;
    Arm(timer, 300, "a");  // due at +300
    Clock::AdvanceForTest(100);
    Arm(timer, 200, "b");  // due at +300 too, armed later
    Arm(timer, 150, "c");  // due at +250
    Clock::AdvanceForTest(1000);
    timer.Update();
    EXPECT_EQ(recorder_.labels, (std::vector<std::string>{"c", "a", "b"}));
}

// The wait is measured from the current clock: 250 at arming, then 150 after 100 ms. At +500 the
// 250 ms timer is overdue, so the wait is 0. Once it fires, the 900 ms timer has 400 left.
TEST_F(STimerTest, WaitTimeCountsDownToTheFirstTimer) {
    STimer timer;
    Arm(timer, 900);
    Arm(timer, 250);
    EXPECT_EQ(timer.GetWaitTime(), 250u);
    Clock::AdvanceForTest(100);
    EXPECT_EQ(timer.GetWaitTime(), 150u);
    timer.Update();
    EXPECT_TRUE(recorder_.fired.empty());
    Clock::AdvanceForTest(400);
    EXPECT_EQ(timer.GetWaitTime(), 0u);
    timer.Update();
    EXPECT_EQ(recorder_.fired.size(), 1u);
    EXPECT_EQ(timer.GetWaitTime(), 400u);
}

// Moving the clock back an hour leaves the due times where they were, so the wait for a grows to 2
// h. At 2 h − 1 ms later nothing has fired. One more hour reaches b's due time as well, so both
// fire in due order.
TEST_F(STimerTest, SettingTheWallClockMovesEveryDueTime) {
    STimer timer;
    Arm(timer, kHour, "a");
    Arm(timer, 2 * kHour, "b");
    Clock::SetForTest(kStart - static_cast<int64_t>(kHour));
    EXPECT_EQ(timer.GetWaitTime(), 2 * kHour);
    Clock::AdvanceForTest(2 * kHour - 1);
    timer.Update();
    EXPECT_TRUE(recorder_.fired.empty());
    // Forward: both are now that much closer.
    Clock::AdvanceForTest(kHour + 1);
    timer.Update();
    EXPECT_EQ(recorder_.labels, (std::vector<std::string>{"a", "b"}));
}

// A null object or a null member pointer makes AddTimer return 0 and arm nothing.
TEST_F(STimerTest, NullObjectOrCallbackArmsNothing) {
    STimer timer;
    EXPECT_EQ(timer.AddTimer<Recorder>(10, nullptr, &Recorder::OnTimer, nullptr), 0u);
    EXPECT_EQ(timer.AddTimer<Recorder>(10, &recorder_, nullptr, nullptr), 0u);
    EXPECT_FALSE(timer.HaveTimer());
    // Refusals use no sequence number.
    EXPECT_EQ(Arm(timer, 10), 2u);
}

// Changing d after arming leaves the stored copy at "x", and a timer armed without data stores
// nil.
TEST_F(STimerTest, DataIsCopiedAtArmingAndQueriesSeeIt) {
    STimer timer;
    Data d = Label("x");
    const uint64_t id = timer.AddTimer(500, &recorder_, &Recorder::OnTimer, &d);
    d["label"] = "changed";
    EXPECT_EQ(timer.GetTimerData(id)["label"].ToString(), "x");
    const uint64_t plain = timer.AddTimer(700, &recorder_, &Recorder::OnTimer);
    EXPECT_TRUE(timer.GetTimerData(plain).IsNil());

    Clock::AdvanceForTest(200);
    // After 200 of the 500 ms, GetEndTime reports the 300 ms left. GetTimer returns the node with
    // its absolute start and its relative delay.
    EXPECT_EQ(timer.GetEndTime(id), 300u);
    const Talvik::STimerNode node = timer.GetTimer(id);
    EXPECT_EQ(node.start, kStart);
    EXPECT_EQ(node.delay, 500u);
    EXPECT_EQ(node.id, id);
    EXPECT_EQ(Data(node.data)["label"].ToString(), "x");
    Clock::AdvanceForTest(1000);
    EXPECT_EQ(timer.GetEndTime(id), 0u);  // overdue, not yet fired
    timer.Update();
    EXPECT_EQ(recorder_.labels, (std::vector<std::string>{"x", ""}));
}

// Deleting id 0 returns without asserting. Deleting a cancelled id, or the id of a timer that has
// already fired, asserts and throws.
TEST_F(STimerTest, CancelSemantics) {
    STimer timer;
    timer.DelTimer(0);  // always safe
    const uint64_t a = Arm(timer, 100, "a");
    const uint64_t b = Arm(timer, 100, "b");
    timer.DelTimer(a);
    Clock::AdvanceForTest(100);
    timer.Update();
    EXPECT_EQ(recorder_.labels, (std::vector<std::string>{"b"}));
    korvath_test::OutputCapture capture;
    EXPECT_THROW(timer.DelTimer(a), int);
    EXPECT_THROW(timer.DelTimer(b), int);
}

// self is deleted from inside its own callback. other is then deleted in the same Update, which
// stops it from firing even though it was already due. later stays armed with 4990 ms left.
TEST_F(STimerTest, CallbackMayDeleteItsOwnAndOtherTimers) {
    STimer timer;
    const uint64_t self = Arm(timer, 10, "self");
    const uint64_t other = Arm(timer, 10, "other");
    const uint64_t later = Arm(timer, 5000, "later");
    recorder_.action = [&](uint64_t id, Data&) {
        if (id == self) {
            timer.DelTimer(self);
            timer.DelTimer(other);  // due as well, yet it does not fire
        }
    };
    Clock::AdvanceForTest(10);
    timer.Update();
    EXPECT_EQ(recorder_.labels, (std::vector<std::string>{"self"}));
    EXPECT_TRUE(timer.HaveTimer());
    EXPECT_EQ(timer.GetEndTime(later), 4990u);
}

// The callback frees its own node and immediately rearms that node. When the callback returns,
// Update must leave the new timer in place instead of clearing the node as the fired one.
TEST_F(STimerTest, CallbackThatDeletesItselfAndArmsInTheFreedNodeLeavesTheNewTimer) {
    STimer timer;
    const uint64_t first = Arm(timer, 0, "first");
    uint64_t replacement = 0;
    recorder_.action = [&](uint64_t id, Data&) {
        if (id == first) {
            timer.DelTimer(first);
            replacement = Arm(timer, 1000, "replacement");
        }
    };
    timer.Update();
    EXPECT_EQ(replacement >> 32, first >> 32);  // the freed node, reused first
    EXPECT_TRUE(timer.HaveTimer());
    EXPECT_EQ(timer.GetEndTime(replacement), 1000u);
    EXPECT_EQ(recorder_.labels, (std::vector<std::string>{"first"}));
}

// A timer armed as due during Update fires in that same pass, after b, which was already waiting.
TEST_F(STimerTest, TimerArmedDueByACallbackFiresInTheSameUpdateAfterThoseAhead) {
    STimer timer;
    Arm(timer, 0, "a");
    Arm(timer, 0, "b");
    recorder_.action = [&](uint64_t, Data& data) {
        if (data["label"].ToString() == "a") {
            Arm(timer, 0, "c");
        }
    };
    timer.Update();
    EXPECT_EQ(recorder_.labels, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(timer.HaveTimer());
}

// Each hour, the check 1 ms short finds nothing and the last millisecond fires the timer. The
// callback arms a replacement under a new sequence, so the three recorded ids differ.
TEST_F(STimerTest, TimerThatReArmsItselfFiresOnceAnHourUnderNewIds) {
    STimer timer;
    Arm(timer, kHour, "hourly");
    recorder_.action = [&](uint64_t, Data&) { Arm(timer, kHour, "hourly"); };
    for (int hour = 1; hour <= 3; ++hour) {
        Clock::AdvanceForTest(static_cast<int64_t>(kHour) - 1);
        timer.Update();
        EXPECT_EQ(recorder_.fired.size(), static_cast<size_t>(hour - 1));
        Clock::AdvanceForTest(1);
        timer.Update();
        EXPECT_EQ(recorder_.fired.size(), static_cast<size_t>(hour));
    }
    EXPECT_NE(recorder_.fired[0], recorder_.fired[1]);
    EXPECT_NE(recorder_.fired[1], recorder_.fired[2]);
}

// Delays run from 10000 down to 9001 ms, ten timers per value. These 10000 timers fill the default
// pool, so the extra one grows it to 11000 nodes and takes node 10000.
TEST_F(STimerTest, GrowingKeepsIdsAndFiringOrder) {
    STimer timer;
    std::vector<uint64_t> ids;
    for (int i = 0; i < 10000; ++i) {
        // Due times descend in blocks, so the order is not the arming order.
        ids.push_back(Arm(timer, static_cast<uint64_t>(10000 - i / 10), std::to_string(i)));
    }
    const uint64_t extra = Arm(timer, 1, "extra");
    EXPECT_EQ(timer.NodeCount(), 11000u);
    EXPECT_EQ(extra >> 32, 10000u);
    // Every earlier id still names its own timer: delete the odd ones.
    for (size_t i = 1; i < ids.size(); i += 2) {
        timer.DelTimer(ids[i]);
    }
    Clock::AdvanceForTest(20000);
    timer.Update();
    std::vector<std::string> expected{"extra"};
    // extra fires first at 1 ms. Blocks then follow from the shortest delay (block 999, 9001 ms)
    // to the longest, and within each block only the even labels remain, in arming order.
    for (int block = 999; block >= 0; --block) {
        for (int i = block * 10; i < block * 10 + 10; i += 2) {
            expected.push_back(std::to_string(i));
        }
    }
    EXPECT_EQ(recorder_.labels, expected);
}

// SetArmOrderForTest presets the arming counter. The cases start far below, just below, and
// exactly at 2^32, so the 60 arms run across the point where the test expects orders to be
// renumbered.
TEST_F(STimerTest, TiesKeepArmingOrderAcrossTheRenumberingOfArmingOrders) {
    struct Case {
        const char* name;
        uint64_t armOrder;  // the order the first timer takes
    };
    const Case cases[] = {
        {"far from the end", 0},
        {"the last orders before renumbering", 0xFFFFFFFFu - 20},
        {"renumbering at the first timer", 0x100000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::SetForTest(kStart);
        Recorder recorder;
        STimer timer;
        timer.SetArmOrderForTest(c.armOrder);
        // 60 timers over 5 due times, so most fire on a tie; every third is deleted, some
        // before and some after the renumbering.
        std::vector<uint64_t> ids;
        std::vector<std::pair<uint64_t, int>> kept;  // (delay, label)
        for (int i = 0; i < 60; ++i) {
            // The delay (i * 7) % 5 * 10 cycles through 0, 20, 40, 10, 30, so each of the five due
            // times gets 12 timers.
            const uint64_t delay = static_cast<uint64_t>((i * 7) % 5) * 10;
            const Data d = Label(std::to_string(i));
            ids.push_back(timer.AddTimer(delay, &recorder, &Recorder::OnTimer, &d));
            // On every third arm the timer just before it is deleted, so the labels with i % 3 ==
            // 1 never fire.
            if (i % 3 == 2) {
                timer.DelTimer(ids[static_cast<size_t>(i - 1)]);
            }
        }
        for (int i = 0; i < 60; ++i) {
            if (i % 3 != 1) {
                kept.emplace_back(static_cast<uint64_t>((i * 7) % 5) * 10, i);
            }
        }
        // stable_sort by delay keeps arming order within each due time, which is the tie rule
        // under test.
        std::stable_sort(kept.begin(), kept.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> expected;
        for (const auto& [delay, label] : kept) {
            expected.push_back(std::to_string(label));
        }
        Clock::AdvanceForTest(100);
        timer.Update();
        EXPECT_EQ(recorder.labels, expected);
        EXPECT_FALSE(timer.HaveTimer());
    }
}

// The deleted timer's node is rearmed at 20, 100 or 300 ms. Only the new timer may fire there, at
// its own time, and nothing may fire at 100 ms for the deleted one.
TEST_F(STimerTest, ADeletedTimerNeverFiresThroughTheNodeArmedAgain) {
    struct Case {
        const char* name;
        uint64_t delay;  // of the timer armed in the deleted one's node; that one was 100
    };
    const Case cases[] = {
        {"earlier", 20},
        {"at the same time", 100},
        {"later", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::SetForTest(kStart);
        Recorder recorder;
        STimer timer;
        auto arm = [&](uint64_t delay, const std::string& label) {
            const Data d = Label(label);
            return timer.AddTimer(delay, &recorder, &Recorder::OnTimer, &d);
        };
        arm(50, "first");
        const uint64_t deleted = arm(100, "deleted");
        arm(200, "last");
        timer.DelTimer(deleted);
        const uint64_t again = arm(c.delay, "again");
        ASSERT_EQ(again >> 32, deleted >> 32);
        // With a delay of 20 the new timer comes first. With 100 or 300, the 50 ms timer stays
        // first.
        EXPECT_EQ(timer.GetWaitTime(), std::min<uint64_t>(c.delay, 50));
        std::vector<std::pair<int64_t, std::string>> firings;
        for (int64_t t = 0; t <= 400; ++t) {
            Clock::SetForTest(kStart + t);
            const size_t before = recorder.labels.size();
            timer.Update();
            for (size_t i = before; i < recorder.labels.size(); ++i) {
                firings.emplace_back(t, recorder.labels[i]);
            }
        }
        std::vector<std::pair<int64_t, std::string>> expected{
            {50, "first"}, {static_cast<int64_t>(c.delay), "again"}, {200, "last"}};
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        EXPECT_EQ(firings, expected);
        EXPECT_FALSE(timer.HaveTimer());
    }
}

// STimer(16, 16) starts small, so 200 timers make the pool grow. Because 77 and 200 share no
// factor, (i * 77) % 200 visits each rank from 0 to 199 exactly once.
TEST_F(STimerTest, DeletingAllButOneTimerLeavesTheWaitForThatOne) {
    struct Case {
        const char* name;
        bool soonestFirst;  // deletion order
        int kept;           // which timer survives, by delay rank; -1 for none
    };
    const Case cases[] = {
        {"soonest first, the latest kept", true, 199},
        {"latest first, the soonest kept", false, 0},
        {"soonest first, one in the middle kept", true, 120},
        {"latest first, one in the middle kept", false, 120},
        {"soonest first, none kept", true, -1},
        {"latest first, none kept", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Clock::SetForTest(kStart);
        Recorder recorder;
        STimer timer(16, 16);
        std::vector<uint64_t> ids(200);  // by delay: timer i is due at 1000 + 10 i
        for (int i = 0; i < 200; ++i) {
            // Armed in a scattered order, so the heap holds them out of order.
            const int rank = (i * 77) % 200;
            ids[static_cast<size_t>(rank)] = timer.AddTimer(static_cast<uint64_t>(1000 + 10 * rank),
                                                            &recorder, &Recorder::OnTimer, nullptr);
        }
        // All ranks except the kept one are deleted in ascending or descending order. The wait
        // must then equal the kept timer's delay; for example, rank 120 gives 1000 + 1200 = 2200
        // ms.
        for (int n = 0; n < 200; ++n) {
            const int rank = c.soonestFirst ? n : 199 - n;
            if (rank != c.kept) {
                timer.DelTimer(ids[static_cast<size_t>(rank)]);
            }
        }
        EXPECT_EQ(timer.HaveTimer(), c.kept >= 0);
        if (c.kept >= 0) {
            EXPECT_EQ(timer.GetWaitTime(), static_cast<uint64_t>(1000 + 10 * c.kept));
        }
        Clock::AdvanceForTest(5000);
        timer.Update();
        EXPECT_EQ(recorder.fired.size(), c.kept >= 0 ? 1u : 0u);
        EXPECT_FALSE(timer.HaveTimer());
    }
}

// The model map is keyed by (due, arming count), so its order is exactly the order the timers must
// fire in. armed maps each id back to its key so a deletion can find it.
TEST_F(STimerTest, ArmingDeletingAndFiringAtRandomFollowsAListSortedByDueTime) {
    // A seeded mix of arming, deleting and firing, against a sorted list kept alongside:
    // due time, then arming order.
    std::mt19937 generator(20261213);
    auto below = [&](uint32_t n) { return static_cast<uint32_t>(generator() % n); };
    STimer timer(64, 16);
    std::map<std::pair<int64_t, uint64_t>, uint64_t> expected;  // (due, arming) -> id
    std::map<uint64_t, std::pair<int64_t, uint64_t>> armed;     // id -> (due, arming)
    std::vector<uint64_t> live;
    uint64_t armings = 0;
    int64_t now = kStart;
    for (int step = 0; step < 20000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const uint32_t what = below(10);
        // Half the steps arm a timer with a delay under 2000 ms. Three in ten delete a random live
        // timer, or run the check branch when none is live. One in ten advances the clock up to
        // 299 ms and fires. The rest compare HaveTimer and GetWaitTime against the model.
        if (what < 5) {
            const uint64_t delay = below(2000);
            const uint64_t id = timer.AddTimer(delay, &recorder_, &Recorder::OnTimer);
            const std::pair<int64_t, uint64_t> key{now + static_cast<int64_t>(delay), armings++};
            expected[key] = id;
            armed[id] = key;
            live.push_back(id);
        } else if (what < 8 && !live.empty()) {
            const size_t pick = below(static_cast<uint32_t>(live.size()));
            const uint64_t id = live[pick];
            // Removal swaps in the last entry, because the order of live does not matter.
            live[pick] = live.back();
            live.pop_back();
            timer.DelTimer(id);
            expected.erase(armed[id]);
            armed.erase(id);
        } else if (what == 8) {
            now += below(300);
            Clock::SetForTest(now);
            recorder_.fired.clear();
            timer.Update();
            std::vector<uint64_t> due;
            // Every model entry due by now is popped in key order, giving the exact sequence
            // Update must have fired.
            while (!expected.empty() && expected.begin()->first.first <= now) {
                due.push_back(expected.begin()->second);
                armed.erase(expected.begin()->second);
                expected.erase(expected.begin());
            }
            ASSERT_EQ(recorder_.fired, due);
            // live is rebuilt from armed, so a fired id is never picked for deletion.
            live.clear();
            for (const auto& [id, key] : armed) {
                live.push_back(id);
            }
        } else {
            ASSERT_EQ(timer.HaveTimer(), !expected.empty());
            if (!expected.empty()) {
                const int64_t first = expected.begin()->first.first;
                ASSERT_EQ(timer.GetWaitTime(),
                          first > now ? static_cast<uint64_t>(first - now) : 0u);
            }
        }
    }
}

// STimer(2, 1) starts with two nodes, both armed, so each arm inside the callback grows the pool
// by one, reaching 5. data refers to the firing timer's stored copy, and a write made after the
// growth must reach the copy GetTimerData returns.
TEST_F(STimerTest, CallbackArmingWhileEveryNodeIsInUseKeepsItsDataValid) {
    STimer timer(2, 1);
    const uint64_t first = Arm(timer, 0, "first");
    Arm(timer, 0, "second");
    recorder_.action = [&](uint64_t id, Data& data) {
        if (id != first) {
            return;
        }
        // Three more nodes are made, one at a time, while this callback holds its data.
        for (int i = 0; i < 3; ++i) {
            Arm(timer, 50, "new" + std::to_string(i));
        }
        EXPECT_EQ(timer.NodeCount(), 5u);
        data["written"] = 7;
        EXPECT_EQ(data["label"].ToString(), "first");
        EXPECT_EQ(timer.GetTimerData(first)["written"].ToInt(), 7);
    };
    timer.Update();
    EXPECT_EQ(recorder_.labels, (std::vector<std::string>{"first", "second"}));
    Clock::AdvanceForTest(50);
    timer.Update();
    // The three timers armed in the callback fire at 50 ms, making five firings in all.
    EXPECT_EQ(recorder_.labels.size(), 5u);
}

// A throw from the callback escapes Update and leaves the timer armed and overdue, with an end
// time of 0. The next Update fires it again, so its id is recorded twice.
TEST_F(STimerTest, AssertionInACallbackLeavesUpdateAndTheTimerArmed) {
    STimer timer;
    const uint64_t id = Arm(timer, 0, "boom");
    recorder_.action = [](uint64_t, Data&) { throw 0; };
    EXPECT_THROW(timer.Update(), int);
    EXPECT_EQ(timer.GetEndTime(id), 0u);
    recorder_.action = nullptr;
    timer.Update();
    EXPECT_EQ(recorder_.fired, (std::vector<uint64_t>{id, id}));
    EXPECT_FALSE(timer.HaveTimer());
}

TEST_F(STimerTest, AssertionTexts) {
    STimer timer;
    const uint64_t armed = Arm(timer, 100);
    const uint64_t fired = armed;  // once fired, its node is free
    // Node 10000 lies past the default pool of 10000 nodes, and node 7 was never armed.
    const uint64_t outside = MakeId(10000, 5);
    const uint64_t freeNode = MakeId(7, 0);
    struct Case {
        const char* text;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"STimer::Init 参数错误:dwStartSize==0", [] { STimer bad(0, 1000); }},
        {"STimer::Init 参数错误:dwStartSize==0", [] { STimer bad(0, 0); }},
        {"STimer::Init 参数错误:dwIncSize==0", [] { STimer bad(10, 0); }},
        {"STimer::DelTimer 参数无效:id无效", [&] { timer.DelTimer(outside); }},
        {"STimer::DelTimer 定时器已经被删除", [&] { timer.DelTimer(freeNode); }},
        {"STimer::GetEndTime 错误1", [&] { timer.GetEndTime(outside); }},
        {"STimer::GetEndTime 错误2", [&] { timer.GetEndTime(freeNode); }},
        // 0 is not special here: it names node 0, armed under another sequence.
        {"STimer::GetEndTime 错误3", [&] { timer.GetEndTime(0); }},
        {"STimer::GetEndTime 错误3", [&] { timer.GetEndTime(armed + 1); }},
        {"STimer::GetTimerData 错误1", [&] { timer.GetTimerData(outside); }},
        {"STimer::GetTimerData 错误2", [&] { timer.GetTimerData(freeNode); }},
        {"STimer::GetTimerData 错误3", [&] { timer.GetTimerData(armed + 1); }},
        {"STimer::GetTimer 参数无效:id无效", [&] { timer.GetTimer(outside); }},
        {"STimer::GetTimer 定时器已经被删除", [&] { timer.GetTimer(freeNode); }},
        {"STimer::GetTimer 定时器已经被删除", [&] { timer.GetTimer(armed + 1); }},
    };
    // Each case must print its own text followed by the generic assertion line, then throw int.
    for (const Case& c : cases) {
        korvath_test::OutputCapture capture;
        EXPECT_THROW(c.call(), int) << c.text;
        EXPECT_EQ(capture.ConsoleLines(), (std::vector<std::string>{c.text, "SASSERT中断"}));
    }
    // A fired timer's id is refused by every query.
    Clock::AdvanceForTest(100);
    timer.Update();
    korvath_test::OutputCapture capture;
    EXPECT_THROW(timer.GetTimerData(fired), int);
    EXPECT_EQ(capture.ConsoleLines().front(), "STimer::GetTimerData 错误2");
}

}  // namespace
