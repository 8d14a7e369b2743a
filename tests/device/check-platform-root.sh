#!/usr/bin/env bash
# check-platform-root.sh [STANDINS]
# The real-platform path: a release build with TALUVO_PLATFORM_STANDINS=OFF
# against a platform root laid out like a device sysroot (assembled from the
# installed stand-ins STANDINS, by default those of out/), installed, and the
# small program built against that install and run with the platform root's
# libraries.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
standins=${1:-$repo/out/lib/taluvobase/standins}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/platform-root
"$repo/tests/device/assemble-platform-root.sh" "$standins" "$root"

build=$repo/build/platform-root
rm -rf "$build"
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALUVO_BUILD_TESTS=OFF \
    -DTALUVO_PLATFORM_STANDINS=OFF -DTALUVO_PLATFORM_ROOT="$root" -DCMAKE_INSTALL_PREFIX="$work/prefix"
cmake --build "$build" --target install
# Every piece is taken from the root (those shown here were not), and the
# bounds-check library by its device name.
if grep -E "^TALUVO_[a-z_]+_(INCLUDE_DIR|LIBRARY):[A-Z]+=" "$build/CMakeCache.txt" | grep -v "=$root/"; then
    echo "check-platform-root: pieces were not taken from the platform root" >&2
    exit 1
fi
grep -q "^TALUVO_securec_LIBRARY:FILEPATH=$root/lib/libsec_shared.z.so$" "$build/CMakeCache.txt" || {
    echo "check-platform-root: the bounds-check library was not found by its device name" >&2
    exit 1
}
if [ -e "$work/prefix/lib/taluvobase/standins" ]; then
    echo "check-platform-root: stand-ins were installed although the platform's pieces were used" >&2
    exit 1
fi
readelf -d "$work/prefix/lib/libtaluvobase.so" | grep -E 'NEEDED|RUNPATH'

cmake -S "$repo/tests/device" -B "$work/program" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix"
cmake --build "$work/program"
LD_LIBRARY_PATH="$root/lib" "$work/program/round_trip"
echo "check-platform-root: passed"
