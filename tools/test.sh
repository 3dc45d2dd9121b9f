#!/usr/bin/env bash
# Sets up, builds and runs every test: the threaded runtime and network tests under
# ThreadSanitizer, then the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
# (with float-cast-overflow, which g++ leaves out of "undefined": the asan preset).
# Benchmarks are built, not timed. KORVATH_SKIP_TSAN=1 leaves the ThreadSanitizer step out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
build=${KORVATH_TEST_BUILD:-build/asan}
jobs=$(nproc)
# The asan preset (CMakePresets.json); a compiler launcher such as ccache can be given
# through the environment (CMAKE_CXX_COMPILER_LAUNCHER=ccache).
cmake --preset asan -B "$build" >/dev/null
cmake --build "$build" -j "$jobs"

if [ "${KORVATH_SKIP_TSAN:-0}" != 1 ]; then
    bash tools/tsan.sh
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build"
ctest --output-on-failure --no-tests=error -j "$jobs"
