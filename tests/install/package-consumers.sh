#!/usr/bin/env bash
# The installed package as users meet it: installed from build/release into
# another prefix, moved, with out/ out of the way, it is used through CMake by
# clang++ at its default language standard and at C++20, and through
# pkg-config exactly as the README's quick start shows it (its block is run as
# it stands, with no library path set, and must print what the README shows)
# and at C++20, each spelling the headers both as <taluvobase/MediaMeta.h> and
# by bare name; the package keeps a consumer's later standard; it puts none of
# the stand-ins where the platform's own headers and libraries go; and its
# pkg-config file records a run path to the library's folder only where that is
# not the system's own. The install is stripped, and the install manifest
# removes it again.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "package-consumers: $*" >&2; exit 1; }

work=$(mktemp -d)
restore() {
    [ -d out.aside ] && mv out.aside out
    rm -rf "$work"
}
trap restore EXIT

cmake --install build/release --prefix "$work/installed" --strip
mv "$work/installed" "$work/prefix"
prefix="$work/prefix"

# The install is stripped as out/'s is: no debug information in the library
# or the tool.
for file in lib/libtaluvobase.so bin/taluvo-ivf-info; do
    ! readelf -S --wide "$prefix/$file" | grep -q '\.debug_' || fail "$file is installed with its debug information"
done
[ -d out ] && mv out out.aside
unset LD_LIBRARY_PATH

for posing in include/securec.h include/securectype.h include/hilog/log.h include/buffer_handle.h include/gralloc_priv.h \
    include/v1_0 lib/libhilog.so lib/libsec_shared.z.so lib/libgralloc_priv.z.so; do
    [ ! -e "$prefix/$posing" ] || fail "the install poses as the platform: $posing"
done

# expect STANDARD PROGRAM...: runs the consumer, which must report STANDARD.
expect() {
    local standard=$1 output
    shift
    output=$("$@") || fail "$* failed: $output"
    echo "$output"
    grep -q "C++ $standard\$" <<<"$output" || fail "$* was not built at $standard"
}

echo "--- CMake package, clang++ at its default standard and at C++20"
for standard in default 20; do
    options=()
    [ "$standard" = default ] || options=(-DCMAKE_CXX_STANDARD="$standard")
    cmake -S tests/consumer -B "$work/cmake-$standard" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_PREFIX_PATH="$prefix" "${options[@]}" >/dev/null
    cmake --build "$work/cmake-$standard" >/dev/null
done
expect 201703 "$work/cmake-default/consumer"
expect 202002 "$work/cmake-20/consumer"

echo "--- the README's quick start, compiled through pkg-config as it shows it, prints what it shows"
# readme_block LEAD: the lines of the first fenced block after the line LEAD.
readme_block() {
    awk -v lead="$1" '$0 == lead { found = 1; next }
        found && /^```/ && !inside { inside = 1; next }
        inside && /^```$/ { exit }
        inside { print }' README.md
}
block=$(readme_block 'Compile it against the install in `out/` and run it:')
printed=$(readme_block 'It prints:')
[ -n "$block" ] && [ -n "$printed" ] || fail "README.md has no quick start compile block and output"
echo "$block"
mkdir -p "$work/readme/examples/readme"
cp examples/readme/QuickStart.cpp "$work/readme/examples/readme/"
ln -s "$prefix" "$work/readme/out"
output=$(cd "$work/readme" && bash -euo pipefail -c "$block" 2>/dev/null) || fail "the README's quick start failed"
[ "$output" = "$printed" ] || fail "the quick start printed
$output
where the README shows
$printed"

echo "--- pkg-config at C++20"
flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs taluvobase)
# shellcheck disable=SC2086 # the flags are words
clang++ -std=c++20 tests/consumer/main.cpp $flags -o "$work/pkg-config-20"
expect 202002 "$work/pkg-config-20"
echo "--- pkg-config's run path: to a prefix of its own, never to the system's library folders"
# PREFIX:RUN-PATH: installs (into a staging folder) and whether their pkg-config
# file records the run path to the library.
for install in /usr:none /:none /usr/local:kept /opt/taluvo:kept; do
    install_prefix=${install%%:*}
    stage=$(mktemp -d "$work/stage.XXXXXX")
    DESTDIR="$stage" cmake --install build/release --prefix "$install_prefix" >/dev/null
    pc="$stage${install_prefix%/}/lib/pkgconfig/taluvobase.pc"
    [ -f "$pc" ] || fail "no $pc in the install into $install_prefix"
    recorded=none
    if grep -qF -- '-Wl,-rpath,${libdir}' "$pc"; then
        recorded=kept
    fi
    [ "$recorded" = "${install#*:}" ] ||
        fail "the install into $install_prefix: run path to the library $recorded, expected ${install#*:}"
done
echo "--- uninstalled through the install manifest as the README says: no file is left"
cmake --install build/release --prefix "$work/uninstalled" --strip >/dev/null
xargs rm -f <build/release/install_manifest.txt
left=$(find "$work/uninstalled" ! -type d)
[ -z "$left" ] || fail "the uninstall left $left"
echo "package-consumers: passed"
