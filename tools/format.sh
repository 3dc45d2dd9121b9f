#!/usr/bin/env bash
# Checks that every C++ source of the repository is formatted by the repo's .clang-format
# (clang-format --dry-run -Werror), naming each file that is not. With --fix, formats them
# in place instead. tools/setup.sh installs clang-format.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(find framework game tests bench tools -type f \
    \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' \) | sort)
if [ "${1:-}" = --fix ]; then
    clang-format -i "${files[@]}"
    exit 0
fi
if ! clang-format --dry-run -Werror "${files[@]}"; then
    echo "format: the files above differ from .clang-format; tools/format.sh --fix formats them" >&2
    exit 1
fi
echo "format: ${#files[@]} files formatted"
