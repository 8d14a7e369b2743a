#!/usr/bin/env bash
# Shows on a scratch copy of the tree, at another path, that scripts/check-abi.sh
# judges the library's interface and nothing else:
#  (a) built against C library headers whose condition-variable record differs
#      inside (the members of glibc's __pthread_cond_s renamed and moved, as
#      between two point releases), the library still matches the committed
#      baseline, and its description is the same, byte for byte, as that of
#      this tree's release build;
#  (b) each scripted change of the interface fails the check: a record's field
#      resized, a record's fields moved, a virtual function added, an exported
#      function's return type changed (not part of its symbol name), a function
#      exported (with its entry in the list) while the version is still that
#      of the last release.
# Needs the release build of this tree (cmake --workflow --preset release).
set -euo pipefail
cd "$(dirname "$0")/../.."
if [ ! -f build/release/src/libtaluvobase.so ]; then
    echo "check-abi-selftest: run 'cmake --workflow --preset release' first" >&2
    exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
tree=$scratch/tree
mkdir "$tree"
git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$tree"

# The C library's record as another point release might lay it out.
runtime_header=$(echo '#include <pthread.h>' | ${CXX:-c++} -xc++ -E -H - 2>&1 >/dev/null |
    sed -n 's/^\.* \(.*bits\/thread-shared-types\.h\)$/\1/p' | head -n 1)
overlay=$scratch/overlay
mkdir -p "$overlay/bits"
sed -e 's/\b__g1_orig_size;/__wrefs_of_another_release;/' \
    -e 's/\b__wrefs;/__g1_orig_size_of_another_release;/' \
    "$runtime_header" >"$overlay/bits/thread-shared-types.h"
if cmp -s "$runtime_header" "$overlay/bits/thread-shared-types.h"; then
    echo "check-abi-selftest: $runtime_header has no __g1_orig_size and __wrefs to move" >&2
    exit 1
fi

echo "check-abi-selftest: building a copy in $tree against $overlay"
(cd "$tree" && cmake --preset release -DCMAKE_CXX_FLAGS="-isystem $overlay" >/dev/null &&
    cmake --build --preset release --target taluvobase >/dev/null)
library=$tree/build/release/src/libtaluvobase.so

echo
echo "(a) only the runtime's internals differ"
abidw --out-file "$scratch/full.abi" "$library"
if ! grep -q "__wrefs_of_another_release" "$scratch/full.abi"; then
    echo "check-abi-selftest: the copy's library does not hold the changed runtime record" >&2
    exit 1
fi
"$tree/scripts/check-abi.sh"
scripts/check-abi.sh --describe build/release/src/libtaluvobase.so "$scratch/here.abi"
"$tree/scripts/check-abi.sh" --describe "$library" "$scratch/copy.abi"
if ! cmp "$scratch/here.abi" "$scratch/copy.abi"; then
    diff "$scratch/here.abi" "$scratch/copy.abi" | head -n 40
    echo "check-abi-selftest: the copy's description differs from this tree's" >&2
    exit 1
fi
echo "the copy at another path, on other runtime headers, is described byte for byte as this tree"

# mutation NAME EXPECTED FILE SED [FILE SED]...: the check must fail on the
# changed copy and name EXPECTED in its report.
failures=0
mutation() {
    local name=$1 expected=$2
    shift 2
    local edits=("$@") i
    for ((i = 0; i < ${#edits[@]}; i += 2)); do
        cp "$tree/${edits[i]}" "$scratch/saved.$i"
        sed -i -e "${edits[i + 1]}" "$tree/${edits[i]}"
        if cmp -s "$tree/${edits[i]}" "$scratch/saved.$i"; then
            echo "check-abi-selftest: '${edits[i + 1]}' changed nothing in ${edits[i]}" >&2
            exit 1
        fi
    done
    cmake --build "$tree/build/release" --target taluvobase >/dev/null
    if report=$("$tree/scripts/check-abi.sh" 2>&1); then
        echo "MISSED: $name"
        failures=$((failures + 1))
    elif ! grep -q "$expected" <<<"$report"; then
        echo "$report"
        echo "MISSED: $name (failed, but the report does not name $expected)"
        failures=$((failures + 1))
    else
        echo "caught: $name"
        grep -m 1 -e "$expected" <<<"$report" | sed 's/^ */    /'
        # abidiff's detail lines, where the report has them.
        { grep -m 3 -E "changed from|offset changed|voffset|insertion|deletion" <<<"$report" || true; } |
            sed 's/^ */      /'
    fi
    # A plain copy back gives the file a new time, so that the next build
    # compiles it again.
    for ((i = 0; i < ${#edits[@]}; i += 2)); do
        cp "$scratch/saved.$i" "$tree/${edits[i]}"
    done
}

echo
echo "(b) changes of the interface"
mutation "HdrSeiInfo::whitePointX resized from 16 to 32 bits" "HdrSeiInfo" \
    include/ColorUtils.h 's/uint16_t whitePointX; /uint32_t whitePointX; /'
mutation "CropScaleInfo::cropLeft and cropTop moved" "CropScaleInfo" \
    include/MediaProcessor.h '/uint32_t cropLeft = 0;/{h;d};/uint32_t cropTop = 0;/G'
mutation "a virtual function added to MediaProcessorBase" "MediaProcessorBase" \
    include/MediaProcessor.h 's/virtual int32_t Init() = 0;/&\nvirtual int32_t Flush() { return 0; }/'
mutation "GetPrimariesNum returns 16 bits instead of 8" "GetPrimariesNum" \
    include/ColorUtils.h 's/uint8_t GetPrimariesNum(/uint16_t GetPrimariesNum(/' \
    src/color/ColorCodes.cpp 's/uint8_t GetPrimariesNum(/uint16_t GetPrimariesNum(/'
# The version set back to the last release's where main is already above it.
last_release=$(ls "$tree/tests/exports/releases" | sed -n 's/\.exports$//p' | sort -V | tail -n 1)
IFS=. read -r last_major last_minor last_patch <<<"$last_release"
header_version=$(sed -n 's/^#define TALUVO_VERSION_[A-Z]* \([0-9]*\)$/\1/p' "$tree/include/TaluvoVersion.h" | paste -sd .)
to_last_release=()
if [ "$header_version" != "$last_release" ]; then
    to_last_release=(include/TaluvoVersion.h "s/^\(#define TALUVO_VERSION_MAJOR \).*/\1$last_major/;s/^\(#define TALUVO_VERSION_MINOR \).*/\1$last_minor/;s/^\(#define TALUVO_VERSION_PATCH \).*/\1$last_patch/")
fi
mutation "a function exported while the version stays the last release's" "symbol(s) that release $last_release lacks" \
    "${to_last_release[@]}" \
    include/ColorUtils.h 's/^TALUVO_EXPORT uint8_t GetPrimariesNum(Primaries primaries);/&\nTALUVO_EXPORT uint8_t GetPrimariesCount();/' \
    src/color/ColorCodes.cpp 's/^uint8_t GetPrimariesNum(Primaries primaries) {/uint8_t GetPrimariesCount() { return 0; }\n&/' \
    tests/exports/taluvobase.exports 's/^Vendor::Taluvo::GetPrimariesNum(Vendor::Taluvo::Primaries)$/&\nVendor::Taluvo::GetPrimariesCount()/'

echo
if [ "$failures" -ne 0 ]; then
    echo "check-abi-selftest: $failures change(s) of the interface not caught" >&2
    exit 1
fi
echo "check-abi-selftest: runtime internals ignored, every change of the interface caught"
