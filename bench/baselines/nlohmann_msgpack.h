#pragma once
// nlohmann::json's msgpack reader, the codec benchmark's second decoding baseline. Kept in
// its own unit: in the benchmark's unit, the size of nlohmann's code changes which of
// msgpack's functions the compiler inlines, and so the msgpack baseline's time.

#include <benchmark/benchmark.h>

#include <cstddef>

namespace korvath_bench {

// Each iteration builds nlohmann::json's tree of the msgpack bytes and destroys it.
void DecodeNlohmann(benchmark::State& state, const char* bytes, size_t size);

}  // namespace korvath_bench
