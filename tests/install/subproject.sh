#!/usr/bin/env bash
# The checkout as a parent project meets it (tests/subproject/): configured
# with GoogleTest and Google Benchmark out of reach, it builds the library, the
# IVF tool and the parent's program, linked through taluvobase::taluvobase,
# which runs; nothing of the test suite, nor the README's example programs, is
# configured or built.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "subproject: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S tests/subproject -B "$work" -G Ninja --no-warn-unused-cli -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON >/dev/null
cmake --build "$work" >/dev/null

grep -q '^TALUVO_BUILD_TESTS:BOOL=OFF$' "$work/CMakeCache.txt" || fail "the tests are on in a parent project"
for part in tests examples; do
    [ ! -e "$work/taluvobase/$part" ] || fail "the parent configured $part/: $work/taluvobase/$part"
done
tool=$(find "$work/taluvobase" -name taluvo-ivf-info -type f)
[ -n "$tool" ] || fail "the parent did not build taluvo-ivf-info"
"$tool" --help >/dev/null || fail "$tool --help failed"
output=$("$work/consumer") || fail "the parent's program failed: $output"
echo "$output"
grep -q "C++ 201703\$" <<<"$output" || fail "the parent's program was not built at C++17"
echo "subproject: passed"
