#!/usr/bin/env bash
# Builds the ThreadSanitizer configuration and runs the threaded tests under it: the runtime
# core, the completion port, the network classes and the stand-in peers.
# Extra arguments go to ctest (for example -R MainThread).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
build=${KORVATH_TSAN_BUILD:-build/tsan}
jobs=${KORVATH_JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVATH_SANITIZE=thread \
    -DKORVATH_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target runtime_loop_tests runtime_net_tests platform_tests \
    peers_tests korvath_data
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
cd "$build"
# Some kernels place mappings where TSan cannot shadow them; without address-space
# randomisation it always can.
run=()
if command -v setarch >/dev/null && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
fi
"${run[@]}" ctest --output-on-failure --no-tests=error -j "$jobs" -R '^(Thread|MsgSys|MainThread|Listener|KongZhiTai|FunSys|Lines/KongZhiTai|CompletionPort|NetHelper|SHandle|SSocket|ClientTest|ServerTest|HttpFraming|HttpServerTest|HttpClientTest|LogicDbStandIn|AccountStandIn|GateStandIn|AlertSink|SqlDialectTest)' "$@"
