#!/usr/bin/env bash
# assemble-platform-root.sh STANDINS ROOT
# Lays the installed stand-ins (STANDINS: lib/taluvobase/standins of an
# install) out as a device sysroot holds the platform's pieces: each
# component's headers in an include folder of its own, ROOT/<component>/include,
# and the libraries together in ROOT/lib under their device names. A stand-in
# header or library without a place fails, so that a new one is placed on
# purpose.
set -euo pipefail
standins=$1
root=$2

# component: the headers (files or folders below include/) it provides
components=(
    "hilog:hilog"
    "bounds_checking_function:securec.h"
    "drivers_interface_display:v1_0"
    "graphic_surface:buffer_handle.h"
    "display_gralloc:gralloc_priv.h"
)

rm -rf "$root"
mkdir -p "$root/lib"
placed=()
for entry in "${components[@]}"; do
    component=${entry%%:*}
    mkdir -p "$root/$component/include"
    for header in ${entry#*:}; do
        cp -R "$standins/include/$header" "$root/$component/include/"
        placed+=("$header")
    done
done
for present in "$standins/include"/*; do
    name=$(basename "$present")
    if [[ " ${placed[*]} " != *" $name "* ]]; then
        echo "assemble-platform-root: no component holds $name" >&2
        exit 1
    fi
done
# Libraries under the device's file names. Where that differs from the
# stand-in's soname, which is what a library linked against it records, a link
# of that name lets the loader find it.
device_names=(
    "libhilog.so:libhilog.so"
    "libboundscheck.so:libsec_shared.z.so"
    "libgralloc_priv.z.so:libgralloc_priv.z.so"
)
for entry in "${device_names[@]}"; do
    standin=${entry%%:*}
    device=${entry#*:}
    cp "$standins/lib/$standin" "$root/lib/$device"
    if [ "$standin" != "$device" ]; then
        ln -s "$device" "$root/lib/$standin"
    fi
done
for present in "$standins/lib"/*; do
    if [ ! -e "$root/lib/$(basename "$present")" ]; then
        echo "assemble-platform-root: no device name for $(basename "$present")" >&2
        exit 1
    fi
done
echo "platform root in $root:"
(cd "$root" && find . ! -type d | LC_ALL=C sort)
