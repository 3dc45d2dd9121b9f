#!/usr/bin/env bash
# Builds the ThreadSanitizer configuration (the tsan preset) and runs the threaded tests
# under it: every test labelled "threaded" (the runtime's loop and network folders, the
# completion port; see tests/CMakeLists.txt).
# Extra arguments go to ctest (for example -R MainThread).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KORVATH_TSAN_BUILD:-build/tsan}
jobs=${KORVATH_JOBS:-$(nproc)}
cmake --preset tsan -B "$build" >/dev/null
cmake --build "$build" -j "$jobs" --target threaded_tests
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$build"
# Some kernels place mappings where TSan cannot shadow them; without address-space
# randomisation it always can.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
fi
"${run[@]}" ctest --output-on-failure --no-tests=error -j "$jobs" -L '^threaded$' "$@"
