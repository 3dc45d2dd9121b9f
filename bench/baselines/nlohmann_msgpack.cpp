/*
 * Times nlohmann::json decoding one fixed msgpack byte range, building and dropping the tree each
 * iteration, and reports throughput in input bytes.
 */
#include "bench/baselines/nlohmann_msgpack.h"

#include <cstdint>
#include <nlohmann/json.hpp>

namespace korvath_bench {

void DecodeNlohmann(benchmark::State& state, const char* bytes, size_t size) {
    const auto* begin = reinterpret_cast<const uint8_t*>(bytes);
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::from_msgpack(begin, begin + size);
        benchmark::DoNotOptimize(value);
    }
    // Throughput counts the input bytes, e.g. 1000 iterations of 2048 bytes give 2,048,000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

}  // namespace korvath_bench
