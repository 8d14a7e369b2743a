#!/usr/bin/env bash
# Installs what the presets beyond "release" and "test" need on a Debian
# machine: the aarch64 cross toolchain and qemu-user for the device run, clang
# with its sanitizer and fuzzer runtimes and libc++ (the device's C++ runtime),
# GN for the device tree's build file, Python for the checks that read the
# manifest, the README and JSON, Doxygen for the API reference, groff (the IVF
# tool's man page rendered in its test), the headers of
# Boost.Asio (the peer of the message-thread benchmark), libdeflate (the IVF
# tool's checksums) with zlib (the checksum benchmark's peer), libabigail's
# tools for the ABI check, FFmpeg's ffprobe for the IVF writer's cross-check
# and its IVF muxer (libavformat, host only) for the writer benchmark's peer,
# the VP8, VP9 and AV1 encoders (ffmpeg's libvpx and libaom, vpxenc, aomenc)
# that make the key-frame and picture tests' files, libvpx's decoder
# (libvpx-dev) that reads the VP8 pictures back, librsvg's rsvg-convert that
# renders the IVF tool's plot and Debian's chromium that renders it as a browser
# does (headless, about 300 MB: the largest package here), and the
# build tools and test libraries
# themselves (already present on a standard development machine). Then it
# unpacks Debian's arm64 libc++ and libdeflate into the runtime root of the
# cross presets
# (scripts/fetch-aarch64-libcxx.sh; the place is TALUVO_AARCH64_RUNTIME_ROOT
# if set, else the one cmake/toolchain.env names), so that no configure or
# build needs the network.
set -euo pipefail
here=$(dirname "$0")
source "$here/../cmake/toolchain.env"
llvm=$TALUVO_LLVM_VERSION
runtime_root=${TALUVO_AARCH64_RUNTIME_ROOT:-$TALUVO_AARCH64_RUNTIME_DEFAULT}

packages=(
    cmake ninja-build g++ pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
    libdeflate-dev zlib1g-dev
    clang "libclang-rt-$llvm-dev" clang-format "libc++-$llvm-dev" "libc++abi-$llvm-dev"
    generate-ninja python3 doxygen groff-base
    g++-aarch64-linux-gnu qemu-user
    abigail-tools
    ffmpeg libavformat-dev vpx-tools aom-tools libvpx-dev librsvg2-bin chromium
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
if [ "${#missing[@]}" -gt 0 ]; then
    $SUDO apt-get update
    echo "install-deps: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

if [ -d "$runtime_root/usr/lib/llvm-$llvm/include/c++/v1" ] &&
    [ -f "$runtime_root/usr/lib/aarch64-linux-gnu/libdeflate.a" ]; then
    echo "install-deps: aarch64 libc++ $llvm and libdeflate in $runtime_root"
else
    $SUDO bash "$here/fetch-aarch64-libcxx.sh" "$runtime_root"
fi
echo "install-deps: everything is installed"
