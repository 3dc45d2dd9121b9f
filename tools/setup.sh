#!/usr/bin/env bash
# Installs every Debian package Korvath needs to build, test and run.
# Idempotent: when everything is present it touches nothing and needs no network.
# Also registers the ODBC drivers the database layer uses, when they are not.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake make pkg-config
    # the format check of .ci/run (tools/format.sh)
    clang-format
    # libraries of the server
    liblua5.1-0-dev libtinyxml2-dev libzip-dev unixodbc-dev odbcinst libsqliteodbc tdsodbc
    # the programs' allocator (-DKORVATH_MALLOC=system builds without it)
    libmimalloc-dev
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev libmsgpack-cxx-dev
    # a real JSON parser, for the tests that read the export files
    nlohmann-json3-dev
    # time zone data for the local-time tests
    tzdata
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The database layer names its ODBC drivers "SQLite3" and "FreeTDS". Their packages
# register them with unixODBC, but FreeTDS asks debconf first and a preseeded "no"
# leaves it out: register whichever is missing, from the packages' own templates.
register_driver() {
    local name=$1 template=$2
    if ! odbcinst -q -d -n "$name" >/dev/null 2>&1; then
        echo "setup: registering the ODBC driver $name"
        "${sudo_cmd[@]}" odbcinst -i -d -f "$template" >/dev/null
    fi
}
register_driver SQLite3 /usr/share/sqliteodbc/unixodbc.ini
register_driver FreeTDS /usr/share/tdsodbc/odbcinst.ini
