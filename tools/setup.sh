#!/usr/bin/env bash
# Installs every Debian package Korvath needs to build, test and run.
# Idempotent: when everything is present it touches nothing and needs no network.
set -euo pipefail

packages=(
    # toolchain
    g++ cmake make pkg-config
    # libraries of the server
    liblua5.1-0-dev libtinyxml2-dev libzip-dev unixodbc-dev odbcinst libsqliteodbc tdsodbc
    # tests and benchmarks
    googletest libgtest-dev libgmock-dev libbenchmark-dev libmsgpack-cxx-dev
    # time zone data for the local-time tests
    tzdata
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
echo "setup: installing ${missing[*]}"
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
