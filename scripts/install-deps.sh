#!/usr/bin/env bash
# Installs what the presets beyond "release" and "test" need on a Debian
# machine: the aarch64 cross toolchain and qemu-user for the device run, clang
# with its sanitizer and fuzzer runtimes and libc++ (the device's C++ runtime),
# GN for the device tree's build file, Python for the checks that read the
# manifest, the README and JSON, Doxygen for the API reference, the headers of
# Boost.Asio (the peer of the message-thread benchmark), and the build
# tools and test libraries themselves (already present on a standard
# development machine).
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev libboost-dev
    clang libclang-rt-14-dev clang-format libc++-14-dev libc++abi-14-dev
    generate-ninja python3 doxygen
    g++-aarch64-linux-gnu qemu-user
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

if [ "${#missing[@]}" -eq 0 ]; then
    echo "install-deps: everything is installed"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
