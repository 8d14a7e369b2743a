#!/usr/bin/env bash
# The device's release as a user takes it to the device: the aarch64-release
# workflow installs into out/aarch64/ a stripped 64-bit Arm library and tool,
# and the tool starts under qemu-aarch64 from that folder alone (its run paths
# find the library and the stand-ins there), with the device's C++ runtime.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "aarch64-release: $*" >&2; exit 1; }

cmake --workflow --preset aarch64-release >/dev/null
prefix=out/aarch64
for binary in "$prefix/lib/libtaluvobase.so" "$prefix/bin/taluvo-ivf-info"; do
    readelf -h "$binary" | grep -q "Machine: *AArch64$" || fail "$binary: not a 64-bit Arm file"
    if readelf -S "$binary" | grep -qE '\.symtab|\.debug_'; then
        fail "$binary: not stripped"
    fi
done
root=$(sed -n 's/^TALUVO_AARCH64_RUNTIME_ROOT:PATH=//p' build/aarch64-release/CMakeCache.txt)
sample=$(mktemp)
trap 'rm -f "$sample"' EXIT
# A file header and no frames.
printf 'DKIF\0\0\x20\0VP90\x80\x07\x38\x04\x1e\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0' >"$sample"
output=$(unset LD_LIBRARY_PATH; qemu-aarch64 -L "$root" "$prefix/bin/taluvo-ivf-info" "$sample") ||
    fail "the installed tool failed: $output"
grep -q "^size: 1920x1080$" <<<"$output" || fail "the installed tool printed: $output"
echo "aarch64-release: passed"
