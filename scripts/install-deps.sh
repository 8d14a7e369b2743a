#!/usr/bin/env bash
# Installs what the presets beyond "release" and "test" need on a Debian
# machine: the aarch64 cross toolchain and qemu-user for the device run, clang
# with its sanitizer and fuzzer runtimes, and the build tools and test
# libraries themselves (already present on a standard development machine),
# and libabigail's tools for the ABI check.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang libclang-rt-14-dev clang-format
    g++-aarch64-linux-gnu qemu-user
    abigail-tools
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
