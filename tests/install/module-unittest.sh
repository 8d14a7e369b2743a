#!/usr/bin/env bash
# A module's own unit test on a desktop as the device builds it: GoogleTest
# from the system's sources built under the device's defaults
# (-fno-rtti -fno-exceptions), as the device's tree builds the copy every
# ohos_unittest links, and the module's test (tests/device/unittest/: every
# public header and tests/device/MetaAndThreadUnitTest.cpp) built under the
# same defaults against the release library installed into another prefix,
# through the package's CMake target alone; it must link and pass.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "module-unittest: $*" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
defaults="-fno-rtti -fno-exceptions"

cmake -S /usr/src/googletest -B "$work/googletest" -G Ninja -DBUILD_GMOCK=OFF -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$defaults" -DCMAKE_INSTALL_PREFIX="$work/prefix" >/dev/null
cmake --build "$work/googletest" >/dev/null
cmake --install "$work/googletest" >/dev/null
# Without type information: a test built with it would not link.
! nm -C "$work"/prefix/lib*/libgtest.a | grep -q "typeinfo for testing::Test" ||
    fail "GoogleTest was built with type information"

cmake --install build/release --prefix "$work/prefix" >/dev/null
for header in "$work"/prefix/include/taluvobase/*.h; do
    echo "#include \"$(basename "$header")\""
done >"$work/public_headers.cpp"
cmake -S tests/device/unittest -B "$work/unittest" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_FLAGS="$defaults" -DPUBLIC_HEADERS_UNIT="$work/public_headers.cpp" >/dev/null
cmake --build "$work/unittest"
"$work/unittest/module_unittest" --gtest_brief=1 || fail "the module's unit test failed"
echo "module-unittest: passed"
