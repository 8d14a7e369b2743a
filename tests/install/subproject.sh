#!/usr/bin/env bash
# The checkout as a parent project meets it (tests/subproject/): configured
# with GoogleTest and Google Benchmark out of reach and the parent's own
# warnings (-Wall -Wextra -Wpedantic -Wshadow -Wformat=2, gcc's -Wuseless-cast),
# it builds the library, the IVF tool and the parent's program, linked through
# taluvobase::taluvobase, which runs, with gcc and with clang, without a warning
# in the library's own code; nothing of the test suite, nor the README's
# example programs, is configured or built.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "subproject: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The parent sets its own warnings for everything it builds (without
# -Werror for the library's objects, with it for its own program): the
# library must build under them with gcc and with clang.
for compiler in gcc:g++ clang:clang++; do
    work=$scratch/${compiler%%:*}
    if ! command -v "${compiler##*:}" >/dev/null; then
        [ "$compiler" != gcc:g++ ] || fail "g++ is not installed"
        echo "subproject: ${compiler##*:} is not installed, skipped"
        continue
    fi
    cmake -S tests/subproject -B "$work" -G Ninja --no-warn-unused-cli -DCMAKE_C_COMPILER="${compiler%%:*}" \
        -DCMAKE_CXX_COMPILER="${compiler##*:}" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
        -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
    cmake --build "$work" >"$work.log" 2>&1 || { cat "$work.log"; fail "the parent's ${compiler%%:*} build failed"; }
    # Our own code is clean under the parent's warnings; the platform's
    # headers (their stand-ins here) are the platform's to answer for.
    if grep ': warning:' "$work.log" | grep -v "^$PWD/platform/"; then
        fail "the parent's ${compiler%%:*} build warns in the library's own code (above)"
    fi
done
work=$scratch/gcc

grep -q '^TALUVO_BUILD_TESTS:BOOL=OFF$' "$work/CMakeCache.txt" || fail "the tests are on in a parent project"
grep -q '^TALUVO_WERROR:BOOL=OFF$' "$work/CMakeCache.txt" || fail "warnings are errors in a parent project"
for part in tests examples; do
    [ ! -e "$work/taluvobase/$part" ] || fail "the parent configured $part/: $work/taluvobase/$part"
done
tool=$(find "$work/taluvobase" -name taluvo-ivf-info -type f)
[ -n "$tool" ] || fail "the parent did not build taluvo-ivf-info"
"$tool" --help >/dev/null || fail "$tool --help failed"
output=$("$work/consumer") || fail "the parent's program failed: $output"
echo "$output"
grep -q "C++ 201703\$" <<<"$output" || fail "the parent's program was not built at C++17"
if [ -x "$scratch/clang/consumer" ]; then
    "$scratch/clang/consumer" >/dev/null || fail "the parent's program built by clang failed"
fi
echo "subproject: passed"
