#!/usr/bin/env bash
# A release run must not adopt an earlier install of this library: run the
# release workflow twice, then again after removing out/, then the test
# workflow with the install on CMAKE_PREFIX_PATH (as consumers set it). Each
# time the stand-ins are built and installed, the installed package names no
# path of out/, no installed run path has an empty or relative entry, and the
# test build chooses the stand-ins, not the install.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "release-twice: $*" >&2; exit 1; }

standins=out/lib/taluvobase/standins
check_install() {
    for library in libhilog.so libsec_shared.z.so libgralloc_priv.z.so; do
        [ -f "$standins/lib/$library" ] || fail "$1: $standins/lib/$library was not installed"
    done
    if grep -rlF "$PWD/out" out/lib/cmake out/lib/pkgconfig; then
        fail "$1: the installed package names paths of out/ (above)"
    fi
    # No installed program or library loads from the folder it is started in.
    python3 tests/runpath/check-run-paths.py out || fail "$1: a run path with an empty or relative entry (above)"
}

cmake --workflow --preset release
check_install "first release"
cmake --workflow --preset release
check_install "second release"
rm -rf out
cmake --workflow --preset release
check_install "release after rm -rf out"

CMAKE_PREFIX_PATH="$PWD/out" cmake --workflow --preset test
if ! grep -q '^TALUVO_securec_INCLUDE_DIR:PATH=.*NOTFOUND$' build/test/CMakeCache.txt; then
    fail "the test build took $(grep '^TALUVO_securec_INCLUDE_DIR' build/test/CMakeCache.txt) for the platform"
fi
echo "release-twice: passed"
