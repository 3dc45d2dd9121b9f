#!/usr/bin/env bash
# Builds every tests/fuzz/<name>_fuzz.cpp as a libFuzzer program with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs each for a number of seconds over a work copy of
# tests/fuzz/corpus/<name>/. With --merge, inputs that reach new code are merged back into
# that folder afterwards (only those; the saved corpus never takes duplicates).
#
# Usage: tools/fuzz.sh [seconds] [--merge] [--jobs N] [name ...] [-- libFuzzer options]
#   seconds  run time per target (default 60)
#   name     only these targets (e.g. from_binary_fuzz); default every target
# Crashing inputs are kept in build/fuzz/artifacts/<name>/; the script then fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

seconds=60
merge=0
jobs=4
names=()
extra=()
while [ $# -gt 0 ]; do
    case "$1" in
        --merge) merge=1 ;;
        --jobs) jobs=$2; shift ;;
        --) shift; extra=("$@"); break ;;
        -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
        *[!0-9]*) names+=("${1%.cpp}") ;;
        *) seconds=$1 ;;
    esac
    shift
done

out=$root/build/fuzz
mkdir -p "$out"

# A clang that can build and link a libFuzzer program against this machine's libstdc++.
probe_clang() {
    local cxx=$1
    command -v "$cxx" >/dev/null || return 1
    printf '%s\n' '#include <concepts>' '#include <string>' '#include <vector>' \
        '#include <cstdint>' '#include <cstddef>' \
        'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
        >"$out/probe.cpp"
    "$cxx" -std=c++20 -fsanitize=fuzzer,address,undefined,float-cast-overflow "$out/probe.cpp" \
        -o "$out/probe" >/dev/null 2>&1
}

find_clang() {
    local cxx
    for cxx in ${CXX_FUZZ:-} clang++ clang++-14 clang++-16 clang++-15 clang++-17; do
        if probe_clang "$cxx"; then
            echo "$cxx"
            return 0
        fi
    done
    return 1
}

install_packages() {
    local sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    echo "fuzz: installing $*"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends "$@"
}

if ! cxx=$(find_clang); then
    # Debian 12 ships clang 14; the fuzzer runtime is in libclang-rt. Should clang 14 not
    # get along with the installed libstdc++ headers, clang 16 is the next candidate.
    install_packages clang libclang-rt-dev || true
    if ! cxx=$(find_clang); then
        install_packages clang-16 libclang-rt-16-dev || true
        cxx=$(find_clang) || { echo "fuzz: no clang builds a libFuzzer program" >&2; exit 1; }
    fi
fi
echo "fuzz: compiler $cxx"

# The fuzz preset builds the framework, the game and the bundled data the request fuzzer
# plays on, and every target with libFuzzer's instrumentation, AddressSanitizer and
# UndefinedBehaviorSanitizer, into build/fuzz/tests/fuzz/<name>. clang accepts only UTF-8
# execution text, so the build leaves the GBK flag out.
if [ ${#names[@]} -eq 0 ]; then
    for f in tests/fuzz/*_fuzz.cpp; do
        names+=("$(basename "$f" .cpp)")
    done
fi
for name in "${names[@]}"; do
    [ -f "tests/fuzz/$name.cpp" ] || { echo "fuzz: no tests/fuzz/$name.cpp" >&2; exit 1; }
done
cc=${cxx/clang++/clang}
cmake --preset fuzz -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" >/dev/null
echo "fuzz: building ${names[*]}"
cmake --build "$out" -j "$jobs" --target "${names[@]}"

status=0
for name in "${names[@]}"; do
    program=$out/tests/fuzz/$name
    corpus=tests/fuzz/corpus/$name
    work=$out/work/$name
    artifacts=$out/artifacts/$name/
    rm -rf "$work"
    mkdir -p "$work" "$artifacts" "$corpus"
    cp -r "$corpus"/. "$work"/

    echo "fuzz: running $name for $seconds s"
    if ! "$program" -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=512 \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$artifacts" "${extra[@]}" "$work"; then
        echo "fuzz: $name FAILED; inputs in $artifacts" >&2
        status=1
        continue
    fi
    if [ "$merge" -eq 1 ]; then
        echo "fuzz: merging new inputs of $name into $corpus"
        "$program" -merge=1 -artifact_prefix="$artifacts" "$corpus" "$work"
    fi
done
exit $status
