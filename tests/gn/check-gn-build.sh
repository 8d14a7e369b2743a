#!/usr/bin/env bash
# check-gn-build.sh [TOOLCHAIN...]
# Builds the repository's BUILD.gn as the device tree would, inside a
# throw-away stand-in of that tree (tests/gn/tree: its .gn, the defaults and
# templates of build/, a toolchain over the compiler given as a build argument,
# the platform's components over a platform root assembled from installed
# stand-ins), once per TOOLCHAIN (both by default):
#   gcc    g++ on libstdc++, over the stand-ins installed in out/ (the release
#          workflow's)
#   clang  clang++ on libc++, the device's compiler and runtime, over stand-ins
#          built for that runtime first (the libcxx preset's settings, in
#          build/gn-libcxx)
# The component sits at vendor/taluvo/taluvobase, as bundle.json's destPath
# says. The library built so must export exactly the committed interface, and
# the program of another module, which depends on the library alone and
# includes every public header, must build under the tree's defaults and run.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
toolchains=("$@")
[ ${#toolchains[@]} -gt 0 ] || toolchains=(gcc clang)

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cp -R "$repo/tests/gn/tree/." "$tree/"
dest=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["segment"]["destPath"])' "$repo/bundle.json")
mkdir -p "$(dirname "$tree/$dest")"
ln -s "$repo" "$tree/$dest"
for header in "$repo"/include/*.h TaluvoVersion.h; do
    echo "#include \"$(basename "$header")\""
done >"$tree/public_headers.cpp"

cd "$tree"
for toolchain in "${toolchains[@]}"; do
    echo "--- $toolchain"
    case $toolchain in
        gcc)
            args='host_cxx="g++"'
            standins=$repo/out/lib/taluvobase/standins
            ;;
        clang)
            args='host_cxx="clang++" host_cxx_runtime="libc++"'
            build=$repo/build/gn-libcxx
            cmake -S "$repo" --preset libcxx -B "$build" -DTALUVO_BUILD_TESTS=OFF -DTALUVO_BUILD_EXAMPLES=OFF -DTALUVO_BUILD_TOOLS=OFF \
                -DTALUVO_GTEST_FROM_SOURCE=OFF >/dev/null
            cmake --build "$build" >/dev/null
            cmake --install "$build" --prefix "$tree/libcxx-prefix" >/dev/null
            standins=$tree/libcxx-prefix/lib/taluvobase/standins
            ;;
        *) echo "check-gn-build: unknown toolchain $toolchain (gcc or clang)" >&2; exit 1 ;;
    esac
    root=$tree/platform-root-$toolchain
    "$repo/tests/device/assemble-platform-root.sh" "$standins" "$root" >/dev/null
    out=out-$toolchain
    gn gen "$out" --args="taluvo_platform_root=\"$root\" $args"
    gn check "$out"
    ninja -C "$out" round_trip

    library=$out/libtaluvobase.so
    [ -f "$library" ] || { echo "check-gn-build: no $library (built: $(ls "$out"/*.so))" >&2; exit 1; }
    bash "$repo/scripts/check-exports.sh" nm "$library" "$repo/tests/exports/taluvobase.exports"
    LD_LIBRARY_PATH="$root/lib" "$out/round_trip"
done
echo "check-gn-build: passed (${toolchains[*]})"
