#!/usr/bin/env bash
# fetch-aarch64-libcxx.sh ROOT LLVM_VERSION
# Makes ROOT the device-side runtime root of the aarch64-libcxx preset: Debian's
# arm64 libc++, libc++abi and libunwind (headers and libraries) unpacked into
# it, and the C library of Debian's aarch64 cross packages beside them, laid out
# as on the device so that qemu-aarch64 -L ROOT runs the tests. The arm64
# packages cannot be installed next to the host's (their files clash), so they
# are downloaded and unpacked here; apt needs the arm64 architecture
# (scripts/install-deps.sh adds it).
set -euo pipefail
root=$1
version=$2
cross_libs=/usr/aarch64-linux-gnu/lib

packages=()
for name in "libc++1-$version" "libc++-$version-dev" "libc++abi1-$version" "libc++abi-$version-dev" \
    "libunwind-$version" "libunwind-$version-dev"; do
    packages+=("$name:arm64")
done

downloads=$(mktemp -d)
trap 'rm -rf "$downloads"' EXIT
echo "fetch-aarch64-libcxx: downloading ${packages[*]}"
if ! (cd "$downloads" && apt-get download "${packages[@]}"); then
    echo "fetch-aarch64-libcxx: apt cannot download arm64 packages; run scripts/install-deps.sh" >&2
    exit 1
fi

# Unpacked aside and moved into place whole, so that a failed run leaves no
# half root for the next configure to take as done.
unpacked="$downloads/root"
mkdir -p "$unpacked/lib" "$unpacked/etc"
for deb in "$downloads"/*.deb; do
    dpkg-deb -x "$deb" "$unpacked"
done
# The dynamic loader and the C library come from the cross packages, in both
# places the loader looks; an empty cache keeps it from taking the host's
# view of arm64 libraries installed elsewhere.
ln -s "$cross_libs/ld-linux-aarch64.so.1" "$unpacked/lib/ld-linux-aarch64.so.1"
ln -s "$cross_libs" "$unpacked/lib/aarch64-linux-gnu"
: >"$unpacked/etc/ld.so.cache"
rm -rf "$root"
mkdir -p "$(dirname "$root")"
mv "$unpacked" "$root"
echo "fetch-aarch64-libcxx: runtime root in $root"
