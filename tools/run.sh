#!/usr/bin/env bash
# Sets up, builds the release configuration and runs the delivered program,
# korvath-export-excel, on the bundled data: the build assembles data/ into
# build/release/data (workbooks generated from their text sources), the program exports
# every workbook below Excel as JSON into Excel_Json there, and the files are listed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
build=${KORVATH_BUILD:-build/release}
cmake --preset release -B "$build" >/dev/null
# The programs and the data folder only: the tests are built and run by tools/test.sh.
cmake --build "$build" -j "$(nproc)" --target korvath-export-excel korvath-export-xml korvath \
    korvath_data
echo "programs in $build: korvath-export-excel korvath-export-xml korvath"
program=$(cd "$build" && pwd)/korvath-export-excel
cd "$build/data"
"$program"
echo "JSON written to $build/data/Excel_Json:"
find Excel_Json -type f -printf '  %p (%s bytes)\n' | sort
