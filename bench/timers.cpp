// Arms 10,000 one-shot timers at random due times (fixed seed) and fires them all, in the
// timer table and in two baselines measured in the same run: a std::multimap keyed by due
// time (equal keys keep insertion order, as the table's ties do) and a list kept sorted by
// walking from its head. Each timer owns one heap-allocated binding in every variant.
// The clock is frozen while arming and then moved past the last due time, so every run
// fires the same timers in the same order.
// A second shape keeps 10,000 timers armed and deletes and arms each one again, as a
// server does with a timer that every action of a player puts off, against the multimap
// erasing by a kept iterator.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "framework/foundation/clock.h"
#include "framework/runtime/loop/s_timer.h"

namespace {

using Talvik::Clock;
using Talvik::Data;
using Talvik::STimer;
using Talvik::STimerBind;
using Talvik::STimerRealBind;

constexpr int kTimers = 10000;
constexpr int64_t kStart = 1700000000000;
constexpr uint64_t kSpan = 1000000;  // due times spread over about 17 minutes

const std::vector<uint64_t>& Delays() {
    static const std::vector<uint64_t> delays = [] {
        std::mt19937_64 generator(20240611);
        std::uniform_int_distribution<uint64_t> pick(0, kSpan - 1);
        std::vector<uint64_t> v(kTimers);
        for (uint64_t& d : v) {
            d = pick(generator);
        }
        return v;
    }();
    return delays;
}

struct Counter {
    void OnTimer(uint64_t id, Data& data) {
        (void)data;
        sum += id;
        ++fired;
    }
    uint64_t sum = 0;
    int64_t fired = 0;
};

void BM_STimer(benchmark::State& state) {
    STimer table;
    Counter counter;
    for (auto _ : state) {
        Clock::SetForTest(kStart);
        for (uint64_t delay : Delays()) {
            table.AddTimer(delay, &counter, &Counter::OnTimer);
        }
        Clock::SetForTest(kStart + static_cast<int64_t>(kSpan));
        table.Update();
    }
    Clock::ResetForTest();
    if (counter.fired != kTimers * static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("not every timer fired");
    }
    benchmark::DoNotOptimize(counter.sum);
    state.SetItemsProcessed(state.iterations() * kTimers);
}

void BM_Multimap(benchmark::State& state) {
    std::multimap<int64_t, std::unique_ptr<STimerBind>> armed;
    Counter counter;
    Data data;
    uint64_t id = 0;
    for (auto _ : state) {
        for (uint64_t delay : Delays()) {
            armed.emplace(kStart + static_cast<int64_t>(delay),
                          std::make_unique<STimerRealBind<Counter>>(&counter, &Counter::OnTimer));
        }
        const int64_t now = kStart + static_cast<int64_t>(kSpan);
        while (!armed.empty() && armed.begin()->first <= now) {
            auto first = armed.begin();
            first->second->Call(++id, data);
            armed.erase(first);
        }
    }
    if (counter.fired != kTimers * static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("not every timer fired");
    }
    benchmark::DoNotOptimize(counter.sum);
    state.SetItemsProcessed(state.iterations() * kTimers);
}

void BM_SortedList(benchmark::State& state) {
    struct Entry {
        int64_t due;
        std::unique_ptr<STimerBind> binding;
    };
    std::list<Entry> armed;
    Counter counter;
    Data data;
    uint64_t id = 0;
    for (auto _ : state) {
        for (uint64_t delay : Delays()) {
            const int64_t due = kStart + static_cast<int64_t>(delay);
            auto place = armed.begin();
            while (place != armed.end() && place->due <= due) {
                ++place;
            }
            armed.insert(place, Entry{due, std::make_unique<STimerRealBind<Counter>>(
                                               &counter, &Counter::OnTimer)});
        }
        const int64_t now = kStart + static_cast<int64_t>(kSpan);
        while (!armed.empty() && armed.front().due <= now) {
            armed.front().binding->Call(++id, data);
            armed.pop_front();
        }
    }
    if (counter.fired != kTimers * static_cast<int64_t>(state.iterations())) {
        state.SkipWithError("not every timer fired");
    }
    benchmark::DoNotOptimize(counter.sum);
    state.SetItemsProcessed(state.iterations() * kTimers);
}

// Each timer in turn, by a fixed shuffle, is deleted and armed again with another delay.
const std::vector<size_t>& ReArmOrder() {
    static const std::vector<size_t> order = [] {
        std::vector<size_t> v(kTimers);
        for (size_t i = 0; i < v.size(); ++i) {
            v[i] = i;
        }
        std::shuffle(v.begin(), v.end(), std::mt19937_64(20240612));
        return v;
    }();
    return order;
}

void BM_STimerReArm(benchmark::State& state) {
    Clock::SetForTest(kStart);
    STimer table;
    Counter counter;
    std::vector<uint64_t> ids;
    for (uint64_t delay : Delays()) {
        ids.push_back(table.AddTimer(kSpan + delay, &counter, &Counter::OnTimer));
    }
    size_t round = 0;
    for (auto _ : state) {
        ++round;
        for (size_t i : ReArmOrder()) {
            table.DelTimer(ids[i]);
            ids[i] = table.AddTimer(kSpan + Delays()[(i + round) % kTimers], &counter,
                                    &Counter::OnTimer);
        }
    }
    Clock::ResetForTest();
    benchmark::DoNotOptimize(ids.data());
    state.SetItemsProcessed(state.iterations() * kTimers);
}

void BM_MultimapReArm(benchmark::State& state) {
    using Table = std::multimap<int64_t, std::unique_ptr<STimerBind>>;
    Table armed;
    Counter counter;
    std::vector<Table::iterator> kept;
    for (uint64_t delay : Delays()) {
        kept.push_back(
            armed.emplace(kStart + static_cast<int64_t>(kSpan + delay),
                          std::make_unique<STimerRealBind<Counter>>(&counter, &Counter::OnTimer)));
    }
    size_t round = 0;
    for (auto _ : state) {
        ++round;
        for (size_t i : ReArmOrder()) {
            armed.erase(kept[i]);
            kept[i] = armed.emplace(
                kStart + static_cast<int64_t>(kSpan + Delays()[(i + round) % kTimers]),
                std::make_unique<STimerRealBind<Counter>>(&counter, &Counter::OnTimer));
        }
    }
    benchmark::DoNotOptimize(kept.data());
    state.SetItemsProcessed(state.iterations() * kTimers);
}

BENCHMARK(BM_STimer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Multimap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedList)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_STimerReArm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MultimapReArm)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    korvath_bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("BM_STimer", "BM_Multimap", "time per 10,000 armed and fired");
    reporter.PrintRatio("BM_STimer", "BM_SortedList", "time per 10,000 armed and fired");
    reporter.PrintRatio("BM_STimerReArm", "BM_MultimapReArm",
                        "time per 10,000 deleted and armed again");
    benchmark::Shutdown();
    return 0;
}
