#!/usr/bin/env bash
# fetch-aarch64-libcxx.sh ROOT
# Makes ROOT the device-side runtime root of the aarch64-libcxx preset: Debian's
# arm64 libc++, libc++abi and libunwind of the LLVM release that
# cmake/toolchain.env names (headers and libraries) unpacked into it, and the C
# library of Debian's aarch64 cross packages beside them, laid out as on the
# device so that qemu-aarch64 -L ROOT runs the tests. Debian's arm64 libdeflate
# (header and static library) comes along for the IVF tool's checksums, which
# both cross presets link from here. scripts/install-deps.sh
# runs it; it needs the network, the builds never do.
#
# The arm64 packages are only downloaded and unpacked, never installed: apt
# reads the arm64 package lists into a state directory of its own, and the
# host's package manager is left as it is (an arm64 C library installed next
# to the host's breaks qemu-aarch64's threaded programs).
set -euo pipefail
root=$1
source "$(dirname "$0")/../cmake/toolchain.env"
version=$TALUVO_LLVM_VERSION
cross_libs=/usr/aarch64-linux-gnu/lib

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/debs"
apt=(apt-get -q -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache"
    -o APT::Architecture=arm64 -o APT::Architectures::=arm64)
if [ "$(id -u)" -eq 0 ]; then
    # apt's download user could not write into the private directories.
    apt+=(-o APT::Sandbox::User=root)
fi
packages=("libc++1-$version" "libc++-$version-dev" "libc++abi1-$version" "libc++abi-$version-dev"
    "libunwind-$version" "libunwind-$version-dev" libdeflate-dev)
echo "fetch-aarch64-libcxx: downloading ${packages[*]} (arm64)"
"${apt[@]}" update >/dev/null
(cd "$work/debs" && "${apt[@]}" download "${packages[@]}" >/dev/null)

# Unpacked aside and moved into place whole, so that a failed run leaves no
# half root for a build to take as done.
unpacked="$work/root"
mkdir -p "$unpacked/lib" "$unpacked/etc"
for deb in "$work"/debs/*.deb; do
    dpkg-deb -x "$deb" "$unpacked"
done
# The dynamic loader and the C library come from the cross packages, in both
# places the loader looks; an empty cache keeps it from taking the host's
# view of arm64 libraries installed elsewhere.
ln -s "$cross_libs/ld-linux-aarch64.so.1" "$unpacked/lib/ld-linux-aarch64.so.1"
ln -s "$cross_libs" "$unpacked/lib/aarch64-linux-gnu"
: >"$unpacked/etc/ld.so.cache"
chmod 755 "$unpacked"
# Copied beside the old root first, then swapped in by two renames, so that a
# build reading the root meanwhile finds one whole root or the other.
mkdir -p "$(dirname "$root")"
staged="$root.new.$$"
old="$root.old.$$"
rm -rf "$staged"
mv "$unpacked" "$staged"
if [ -e "$root" ]; then
    mv "$root" "$old"
fi
mv "$staged" "$root"
rm -rf "$old"
echo "fetch-aarch64-libcxx: runtime root in $root"
