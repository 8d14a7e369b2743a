#!/usr/bin/env bash
# Installs what the presets beyond "release" and "test" need on a Debian
# machine: the aarch64 cross toolchain and qemu-user for the device run, clang
# with its sanitizer and fuzzer runtimes and libc++ (the device's C++ runtime),
# GN for the device tree's build file, Python for the checks that read the
# manifest, the README and JSON, Doxygen for the API reference, the headers of
# Boost.Asio (the peer of the message-thread benchmark), libabigail's tools for
# the ABI check, zlib for the IVF tool's checksums (also arm64's, for the
# cross builds), FFmpeg's ffprobe for the IVF writer's cross-check and its
# IVF muxer (libavformat) for the writer benchmark's peer, and the build
# tools and test libraries themselves (already present on a standard
# development machine). The aarch64-libcxx preset downloads Debian's arm64
# libc++ packages at its configure step (scripts/fetch-aarch64-libcxx.sh); apt
# can do that once the arm64 architecture is added here.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
    clang libclang-rt-14-dev clang-format libc++-14-dev libc++abi-14-dev
    generate-ninja python3 doxygen
    g++-aarch64-linux-gnu qemu-user
    abigail-tools
    zlib1g-dev zlib1g-dev:arm64 ffmpeg libavformat-dev
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
fi

update_lists=false
if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    echo "install-deps: adding the arm64 architecture"
    $SUDO dpkg --add-architecture arm64
    update_lists=true
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if [ "${#missing[@]}" -eq 0 ] && ! $update_lists; then
    echo "install-deps: everything is installed"
    exit 0
fi

$SUDO apt-get update
if [ "${#missing[@]}" -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
