#!/usr/bin/env bash
# assemble-platform-root.sh STANDINS ROOT
# Lays the installed stand-ins (STANDINS: lib/taluvobase/standins of an
# install) out as a device sysroot holds the platform's pieces: each
# component's headers in an include folder of its own, ROOT/<component>/include,
# and the libraries together in ROOT/lib. A stand-in header or library without
# a place fails, so that a new one is placed on purpose.
set -euo pipefail
standins=$1
root=$2

# component: the headers (files or folders below include/) it provides
components=(
    "hilog:hilog"
    "bounds_checking_function:securec.h securectype.h"
    "drivers_interface_display:v1_0"
    "graphic_surface:buffer_handle.h"
    "display_gralloc:gralloc_priv.h"
)
# The libraries, which the stand-ins are built as under the device's file names
# and sonames.
libraries=(libhilog.so libsec_shared.z.so libgralloc_priv.z.so)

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
for library in "${libraries[@]}"; do
    cp "$standins/lib/$library" "$root/lib/"
done
for present in "$standins/lib"/*; do
    if [[ " ${libraries[*]} " != *" $(basename "$present") "* ]]; then
        echo "assemble-platform-root: $(basename "$present") is not a library of the device" >&2
        exit 1
    fi
done
echo "platform root in $root:"
(cd "$root" && find . ! -type d | LC_ALL=C sort)
