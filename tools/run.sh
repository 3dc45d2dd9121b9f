#!/usr/bin/env bash
# Sets up, builds the release configuration and runs the delivered program,
# korvath-export-excel, on the bundled data: in the folder data/ it exports every workbook
# below data/Excel as JSON into data/Excel_Json, then lists what it wrote.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
build=${KORVATH_BUILD:-build/release}
data=${KORVATH_DATA:-data}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
# The programs only: the tests are built and run by tools/test.sh.
cmake --build "$build" -j "$(nproc)" --target korvath-export-excel korvath-export-xml korvath
echo "programs in $build: korvath-export-excel korvath-export-xml korvath"
if [ ! -d "$data/Excel" ]; then
    echo "run: $data/Excel is missing: no workbooks to export" >&2
    exit 1
fi
cd "$data"
"$root/$build/korvath-export-excel"
echo "JSON written to $data/Excel_Json:"
find Excel_Json -type f -printf '  %p (%s bytes)\n' | sort
