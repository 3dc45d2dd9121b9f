#!/usr/bin/env bash
# Sets up, builds the release configuration and runs the server at its main job on the
# bundled data: korvath-local makes a fresh run folder from build/release/data, starts the
# stand-in peers on free ports, starts korvath, lets bot players log in through the gate
# and play, sends "quit" and checks the game database against what the bots were told.
# Options after the script go to korvath-local (--bots N, --keep, --run-dir DIR).
#
# tools/run.sh --export runs the workbook export of the delivered configuration instead:
# korvath-export-excel in build/release/data writes every workbook below Excel as JSON
# into Excel_Json there, and the files are listed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash tools/setup.sh
build=${KORVATH_BUILD:-build/release}
cmake --preset release -B "$build" >/dev/null
# The programs and the data folder only: the tests are built and run by tools/test.sh.
cmake --build "$build" -j "$(nproc)" --target korvath-export-excel korvath-export-xml korvath \
    korvath-local korvath-bots korvath_data
echo "programs in $build: korvath-export-excel korvath-export-xml korvath korvath-local korvath-bots"
if [[ "${1:-}" == "--export" ]]; then
    program=$(cd "$build" && pwd)/korvath-export-excel
    cd "$build/data"
    "$program"
    echo "JSON written to $build/data/Excel_Json:"
    find Excel_Json -type f -printf '  %p (%s bytes)\n' | sort
    exit 0
fi
exec "$build/korvath-local" "$@"
