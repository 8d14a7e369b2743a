#!/usr/bin/env bash
# check-abi.sh [LIBRARY] | --update | --describe LIBRARY OUT
# Holds the release library to the committed interface: the version to the
# exported list and the last release's (scripts/check-release-exports.py), its
# exported symbols against tests/exports/taluvobase.exports
# (scripts/check-exports.sh), and its
# ABI (exported functions, virtual tables, the layout of every record that an
# exported function reaches) against the baseline tests/exports/taluvobase.abi.
# LIBRARY defaults to the release preset's build of this tree; it needs its
# debug information (the preset builds with -g).
#
# The baseline is libabigail's description of the library (abidw) reduced by
# scripts/abi-interface.py to the library's own interface: the C and C++
# runtimes' types are named but not described, and no path or source location
# is kept, so that any machine that builds these sources writes the same
# baseline. The sizes of the runtime types that our records hold are pinned
# per runtime by tests/exports/RuntimeRecordSizesTest.cpp instead.
#
# --update first builds the release preset, then rewrites the baseline from it
# (review the diff of the baseline and commit it with the change). --describe
# writes LIBRARY's description, as the baseline holds it, to OUT.
set -euo pipefail
here=$(dirname "$0")/..
root=$(cd "$here" && pwd -P)

mode=check
library=$root/build/release/src/libtaluvobase.so
case "${1:-}" in
--update) mode=update ;;
--describe)
    mode=describe library=$(realpath "$2") out=$(realpath -m "$3")
    ;;
?*) library=$(realpath -m "$1") ;;
esac
cd "$root"
baseline=tests/exports/taluvobase.abi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# describe LIBRARY OUT: the library's interface as the baseline records it.
describe() {
    abidw --no-corpus-path --no-comp-dir-path --type-id-style hash \
        --out-file "$scratch/full.abi" "$1"
    python3 scripts/abi-interface.py "$root" "$scratch/full.abi" "$2"
}

case "$mode" in
update)
    cmake --workflow --preset release >/dev/null
    describe "$library" "$baseline"
    echo "ABI baseline $baseline rewritten from $library"
    exit 0
    ;;
describe)
    describe "$library" "$out"
    exit 0
    ;;
esac

if [ ! -f "$library" ]; then
    echo "no $library: run 'cmake --workflow --preset release' first"
    exit 1
fi

python3 scripts/check-release-exports.py "$root"
bash scripts/check-exports.sh "${NM:-nm}" "$library" tests/exports/taluvobase.exports

# abidiff's status is a bit set (1 error, 2 usage, 4 change, 8 incompatible
# change); any of them fails.
describe "$library" "$scratch/current.abi"
if ! report=$(abidiff "$baseline" "$scratch/current.abi"); then
    echo "ABI of $library differs from $baseline:"
    echo "$report"
    echo "If the change is meant: scripts/check-abi.sh --update, and see README on the SOVERSION."
    exit 1
fi
echo "ABI of $library matches $baseline"
