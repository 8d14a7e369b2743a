#!/usr/bin/env bash
# check-abi.sh [--update] [LIBRARY]
# Holds the release library to the committed interface: its exported symbols
# against tests/exports/taluvobase.exports (scripts/check-exports.sh), and its
# ABI (exported functions, virtual tables, the layout of every exported record)
# against the libabigail baseline tests/exports/taluvobase.abi. The headers of
# the source tree's include/ are the type source, so only the interface is
# described, whatever the install layout. LIBRARY defaults to the release
# preset's build; it needs its debug information (the preset builds with -g).
#
# --update first builds the release preset, then rewrites the baseline from it
# (review the diff of the baseline and commit it with the change).
set -euo pipefail
cd "$(dirname "$0")/.."

update=no
if [ "${1:-}" = "--update" ]; then
    update=yes
    shift
fi
library=${1:-build/release/src/libtaluvobase.so}
baseline=tests/exports/taluvobase.abi
headers=include
# Paths, locations and sequence numbers would change the file on every machine
# and every edit; the type ids are hashes of the types instead.
abidw_options=(--headers-dir "$headers" --drop-private-types --no-corpus-path --no-comp-dir-path
    --no-show-locs --type-id-style hash)

if [ "$update" = yes ]; then
    cmake --workflow --preset release >/dev/null
    abidw "${abidw_options[@]}" --out-file "$baseline" "$library"
    echo "ABI baseline $baseline rewritten from $library"
    exit 0
fi

if [ ! -f "$library" ]; then
    echo "no $library: run 'cmake --workflow --preset release' first"
    exit 1
fi

bash scripts/check-exports.sh "${NM:-nm}" "$library" tests/exports/taluvobase.exports

# The library is described as the baseline was, and the two descriptions are
# compared (abidiff on the library itself with the headers option lets layout
# changes of public records through when the baseline carries no locations).
# abidiff's status is a bit set (1 error, 2 usage, 4 change, 8 incompatible
# change); any of them fails.
current=$(mktemp --suffix=.abi)
trap 'rm -f "$current"' EXIT
abidw "${abidw_options[@]}" --out-file "$current" "$library"
if ! report=$(abidiff "$baseline" "$current"); then
    echo "ABI of $library differs from $baseline:"
    echo "$report"
    echo "If the change is meant: scripts/check-abi.sh --update, and see README on the SOVERSION."
    exit 1
fi
echo "ABI of $library matches $baseline"
