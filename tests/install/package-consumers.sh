#!/usr/bin/env bash
# The installed package as users meet it: installed from build/release into
# another prefix, moved, with out/ out of the way, it is used through CMake and
# through pkg-config by clang++ at its default language standard; and it puts
# none of the stand-ins where the platform's own headers and libraries go.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "package-consumers: $*" >&2; exit 1; }

work=$(mktemp -d)
restore() {
    [ -d out.aside ] && mv out.aside out
    rm -rf "$work"
}
trap restore EXIT

cmake --install build/release --prefix "$work/installed"
mv "$work/installed" "$work/prefix"
prefix="$work/prefix"
[ -d out ] && mv out out.aside

for posing in include/securec.h include/securectype.h include/hilog/log.h include/buffer_handle.h include/gralloc_priv.h \
    include/v1_0 lib/libhilog.so lib/libsec_shared.z.so lib/libgralloc_priv.z.so; do
    [ ! -e "$prefix/$posing" ] || fail "the install poses as the platform: $posing"
done

echo "--- CMake package"
cmake -S tests/consumer -B "$work/cmake-consumer" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_PREFIX_PATH="$prefix"
cmake --build "$work/cmake-consumer"
"$work/cmake-consumer/consumer"

echo "--- pkg-config"
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs taluvobase)
echo "clang++ main.cpp $flags"
# shellcheck disable=SC2086 # the flags are words
clang++ tests/consumer/main.cpp $flags -o "$work/pkg-config-consumer"
LD_LIBRARY_PATH="$prefix/lib" "$work/pkg-config-consumer"
echo "package-consumers: passed"
