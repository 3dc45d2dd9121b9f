// Runtime core throughput: messages per second from 4 producer threads through the message
// queue into the main loop's dispatch, beside a plain mutex-and-vector hand-off of the same
// heap-allocated messages to one consumer thread, measured in the same run.

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/runtime/loop/kong_zhi_tai.h"
#include "framework/runtime/loop/listener.h"
#include "framework/runtime/loop/main_thread.h"
#include "framework/runtime/loop/msg_sys.h"

namespace {

using Talvik::Client;

constexpr int kProducers = 4;
constexpr int kPerProducer = 100000;
constexpr int kTotal = kProducers * kPerProducer;

char g_owners[kProducers];

// Messages per second of every repetition, by benchmark, for the ratio printed at the end.
std::map<std::string, std::vector<double>> g_rates;

double NowSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

void Record(const char* name, benchmark::State& state, double seconds) {
    if (seconds > 0) {
        g_rates[name].push_back(static_cast<double>(state.iterations()) * kTotal / seconds);
    }
    state.SetItemsProcessed(state.iterations() * kTotal);
}

double Median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Client* Owner(int producer) {
    return reinterpret_cast<Client*>(&g_owners[producer]);
}

// Does nothing with a message beyond counting it, so the loop knows when to end.
class CountingListener : public Talvik::Listener {
  public:
    CountingListener(Talvik::KongZhiTai* console, Talvik::MainThread* loop)
        : Listener(console, loop), loop_(loop) {}
    void OnClientConnect(Client* /*client*/) override {
        if (++count_ == kTotal)
            loop_->Stop();
    }
    void Reset() { count_ = 0; }

  private:
    Talvik::MainThread* loop_;
    int count_ = 0;
};

void BM_MsgSysToMainLoop(benchmark::State& state) {
    Talvik::MainThread loop;
    Talvik::MsgSys queue(&loop);
    loop.UseQueue(&queue);
    Talvik::KongZhiTai console(-1, &queue);
    CountingListener listener(&console, &loop);
    const double start = NowSeconds();
    for (auto _ : state) {
        listener.Reset();
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&queue, p] {
                for (int i = 0; i < kPerProducer; ++i)
                    queue.AddClientConnectMsg(Owner(p));
            });
        }
        loop.Run(&listener);
        for (std::thread& producer : producers)
            producer.join();
    }
    Record("queue", state, NowSeconds() - start);
}

// The baseline: the same kind of message, one new and one delete each, handed over
// through a mutex, a vector and a condition variable.
struct PlainMsg {
    explicit PlainMsg(Client* c) : client(c) {}
    virtual ~PlainMsg() = default;
    Client* client;
};

void BM_MutexVectorHandOff(benchmark::State& state) {
    const double start = NowSeconds();
    for (auto _ : state) {
        std::mutex mutex;
        std::condition_variable ready;
        std::vector<PlainMsg*> pending;
        std::thread consumer([&] {
            std::vector<PlainMsg*> batch;
            int count = 0;
            while (count < kTotal) {
                {
                    std::unique_lock<std::mutex> hold(mutex);
                    ready.wait(hold, [&] { return !pending.empty(); });
                    batch.swap(pending);
                }
                for (PlainMsg* msg : batch) {
                    benchmark::DoNotOptimize(msg->client);
                    delete msg;
                    ++count;
                }
                batch.clear();
            }
        });
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            producers.emplace_back([&, p] {
                for (int i = 0; i < kPerProducer; ++i) {
                    auto* msg = new PlainMsg(Owner(p));
                    std::lock_guard<std::mutex> hold(mutex);
                    pending.push_back(msg);
                    if (pending.size() == 1)
                        ready.notify_one();
                }
            });
        }
        for (std::thread& producer : producers)
            producer.join();
        consumer.join();
    }
    Record("baseline", state, NowSeconds() - start);
}

// Repetitions, interleaved at random by main, so that load from elsewhere on the machine
// falls on both sides alike; the ratio is taken between the medians.
BENCHMARK(BM_MsgSysToMainLoop)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(9);
BENCHMARK(BM_MutexVectorHandOff)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(9);

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    const double ours = Median(g_rates["queue"]);
    const double base = Median(g_rates["baseline"]);
    if (ours > 0 && base > 0) {
        std::printf(
            "messages (medians): queue + main loop %.0f/s, mutex-and-vector %.0f/s, ratio %.2f\n",
            ours, base, ours / base);
    }
    benchmark::Shutdown();
    return 0;
}
