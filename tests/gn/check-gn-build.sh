#!/usr/bin/env bash
# check-gn-build.sh [TOOLCHAIN...]
# Builds the repository's BUILD.gn as the device tree would, inside a
# throw-away stand-in of that tree (tests/gn/tree: its .gn, the defaults and
# templates of build/, a toolchain over the compiler given as a build argument,
# the platform's components over a platform root assembled from installed
# stand-ins, GoogleTest from the system's sources), once per TOOLCHAIN (both by
# default):
#   gcc    g++ on libstdc++, over the stand-ins installed in out/ (the release
#          workflow's)
#   clang  clang++ on libc++, the device's compiler and runtime, as the
#          platform's release builds use it (ThinLTO, lld, its link flags) and
#          with the modules' cross-DSO CFI, over stand-ins built for that
#          runtime first (the libcxx preset's settings, in build/gn-libcxx)
# The component sits at vendor/taluvo/taluvobase, as bundle.json's destPath
# says. The library built so must export exactly the committed interface (and,
# with CFI, its check function), with clang whichever visibility flag comes
# last; the arm64 command lines must have arm64's flags and the host's not;
# the program of another part, which reaches the library only through
# external_deps of its inner kit and includes every public header, must build
# under the tree's defaults and run, both from the library's source tree and
# from its SDK (an independent build); the test programs of the manifests'
# test lists (ours, and that part's own unit test, all against GoogleTest
# without RTTI) must build and pass; that unit test compiled with RTTI must
# fail to link without rtti_compile_flag and pass with it; and a deps label
# across the parts must be refused.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
toolchains=("$@")
[ ${#toolchains[@]} -gt 0 ] || toolchains=(gcc clang)

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

cp -R "$repo/tests/gn/tree/." "$tree/"
# The checkout holds one bundle.json, the library's: the platform's part
# scanner would register any other as a part of its own.
mv "$tree/vendor/taluvo/round_trip/bundle.json.in" "$tree/vendor/taluvo/round_trip/bundle.json"
dest=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["segment"]["destPath"])' "$repo/bundle.json")
mkdir -p "$(dirname "$tree/$dest")"
ln -s "$repo" "$tree/$dest"
for header in "$repo"/include/*.h; do
    echo "#include \"$(basename "$header")\""
done >"$tree/public_headers.cpp"

# expect_visibility OUT LAST: each of the library's compiles in OUT ends with
# the visibility flag LAST.
expect_visibility() {
    local last
    last=$(ninja -C "$1" -t commands libtaluvobase.so | grep -- " -o obj/$dest/src/" \
        | awk '{ v = "none"; for (i = 1; i <= NF; i++) if ($i ~ /^-fvisibility=/) v = $i; print v }' \
        | LC_ALL=C sort -u)
    if [ "$last" != "$2" ]; then
        echo "check-gn-build: the library's compiles in $1 end with ${last:-no compile}, not $2" >&2
        exit 1
    fi
}

cd "$tree"
for toolchain in "${toolchains[@]}"; do
    echo "--- $toolchain"
    case $toolchain in
        gcc)
            args='host_cxx="g++" is_clang=false'
            standins=$repo/out/lib/taluvobase/standins
            ;;
        clang)
            args="host_cxx=\"clang++\" host_cxx_runtime=\"libc++\" is_clang=true clang_runtime_dir=\"$(clang++ -print-runtime-dir)\""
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
    ninja -C "$out" round_trip tests

    library=$out/libtaluvobase.so
    [ -f "$library" ] || { echo "check-gn-build: no $library (built: $(ls "$out"/*.so))" >&2; exit 1; }
    libraries=("$library")
    if [ "$toolchain" = clang ]; then
        # As on the device, the library's own -fvisibility=hidden (cflags_cc)
        # follows the cfi block's -fvisibility=default (cflags) and wins; the
        # exports are the same where the cfi block's comes last.
        expect_visibility "$out" -fvisibility=hidden
        gn gen "$out-default-last" --args="taluvo_platform_root=\"$root\" $args cfi_visibility_last=true"
        ninja -C "$out-default-last" libtaluvobase.so
        expect_visibility "$out-default-last" -fvisibility=default
        libraries+=("$out-default-last/libtaluvobase.so")
        # arm64's flags, as the compile lines show them (this host builds x64).
        gn gen "$out-arm64" --args="taluvo_platform_root=\"$root\" $args target_cpu=\"arm64\""
        for flag in -mbranch-protection=pac-ret+b-key -fcfi-trap-function=__cfi_fail_report; do
            grep -q -- " $flag " <<<"$(ninja -C "$out-arm64" -t commands libtaluvobase.so)" ||
                { echo "check-gn-build: the arm64 compiles lack $flag" >&2; exit 1; }
            ! grep -q -- " $flag " <<<"$(ninja -C "$out" -t commands libtaluvobase.so)" ||
                { echo "check-gn-build: the x64 compiles have $flag" >&2; exit 1; }
        done
    fi
    for built in "${libraries[@]}"; do
        bash "$repo/scripts/check-exports.sh" nm "$built" "$repo/tests/exports/taluvobase.exports"
        if [ "$toolchain" = clang ] && ! nm -D --defined-only "$built" | grep -qw __cfi_check; then
            echo "check-gn-build: $built does not export __cfi_check: calls into it go unchecked" >&2
            exit 1
        fi
    done
    # The libraries of the tree as the device has them in its library folder.
    LD_LIBRARY_PATH="$root/lib:$PWD/$out" "$out/round_trip"
    tests=$(find "$out/tests/unittest" -type f -perm -u+x | LC_ALL=C sort)
    [ -n "$tests" ] || { echo "check-gn-build: no test programs in $out/tests/unittest" >&2; exit 1; }
    for test in $tests; do
        echo "--- $toolchain: $test"
        LD_LIBRARY_PATH="$root/lib:$PWD/$out" "$test" --gtest_brief=1
    done

    echo "--- $toolchain: the program through the library's SDK (independent build)"
    gn gen "$out-sdk" --args="taluvo_platform_root=\"$root\" $args independent_build=true"
    ninja -C "$out-sdk" round_trip
    LD_LIBRARY_PATH="$root/lib:$PWD/$out-sdk" "$out-sdk/round_trip"

    echo "--- $toolchain: a unit test with type information links only with rtti_compile_flag"
    unittest=vendor/taluvo/round_trip:round_trip_unittest
    gn gen "$out" --args="taluvo_platform_root=\"$root\" $args round_trip_unittest_use_rtti=true"
    if mismatch=$(ninja -C "$out" "$unittest" 2>&1); then
        echo "check-gn-build: a unit test with type information linked against GoogleTest without it" >&2
        exit 1
    fi
    grep -q "typeinfo for testing::Test" <<<"$mismatch" || { echo "$mismatch" >&2; exit 1; }
    gn gen "$out" --args="taluvo_platform_root=\"$root\" $args round_trip_unittest_rtti_compile_flag=true"
    ninja -C "$out" "$unittest"
    LD_LIBRARY_PATH="$root/lib:$PWD/$out" "$out/tests/unittest/taluvo_round_trip/round_trip/round_trip_unittest" --gtest_brief=1

    echo "--- $toolchain: a deps label across the parts is refused"
    if refusal=$(gn gen "$out-refused" --args="taluvo_platform_root=\"$root\" $args round_trip_cross_part_deps=true" 2>&1); then
        echo "check-gn-build: a deps label across the parts was accepted" >&2
        exit 1
    fi
    grep -q "deps across parts are refused" <<<"$refusal" || { echo "$refusal" >&2; exit 1; }
done
echo "check-gn-build: passed (${toolchains[*]})"
