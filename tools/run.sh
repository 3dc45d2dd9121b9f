#!/usr/bin/env bash
# Sets up, builds the release configuration and runs the delivered program on the bundled data.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
build=${KORVATH_BUILD:-build/release}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)"
echo "built in $build:"
find "$build" -maxdepth 2 -type f -executable \( -name 'korvath*' -o -name '*_tests' \) -printf '  %P\n' | sort
# The build assembles the bundled data into "$build/data", the folder the program runs in.
if [ -x "$build/korvath-export-excel" ]; then
    program=$(cd "$build" && pwd)/korvath-export-excel
    cd "$build/data"
    exec "$program"
fi
