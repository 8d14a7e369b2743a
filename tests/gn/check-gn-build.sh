#!/usr/bin/env bash
# check-gn-build.sh [STANDINS]
# Builds the repository's BUILD.gn as the device tree would, inside a
# throw-away stand-in of that tree (tests/gn/tree: its .gn, build/ohos.gni and
# toolchain, the platform's components over a platform root assembled from the
# installed stand-ins STANDINS, by default those of out/). The component sits
# at vendor/taluvo/taluvobase, as bundle.json's destPath says. The library
# built so must export exactly the committed interface, and the small program
# linked against it must run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
standins=${1:-$repo/out/lib/taluvobase/standins}

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cp -R "$repo/tests/gn/tree/." "$tree/"
dest=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["segment"]["destPath"])' "$repo/bundle.json")
mkdir -p "$(dirname "$tree/$dest")"
ln -s "$repo" "$tree/$dest"
"$repo/tests/device/assemble-platform-root.sh" "$standins" "$tree/platform-root" >/dev/null

cd "$tree"
gn gen out --args="taluvo_platform_root=\"$tree/platform-root\""
gn check out "//$dest/*"
ninja -C out round_trip

library=out/libtaluvobase.so
[ -f "$library" ] || { echo "check-gn-build: no $library (built: $(ls out/*.so))" >&2; exit 1; }
bash "$repo/scripts/check-exports.sh" nm "$library" "$repo/tests/exports/taluvobase.exports"
LD_LIBRARY_PATH="$tree/platform-root/lib" out/round_trip
echo "check-gn-build: passed"
