#!/usr/bin/env bash
# check-exports.sh NM LIBRARY LIST
# Compares the dynamic symbols that LIBRARY defines (demangled) with the
# committed LIST, one symbol a line. Names are compared without what each C++
# runtime adds of its own (libc++'s inline namespace std::__1::, libstdc++'s
# std::__cxx11:: and [abi:cxx11] tag), so that one list serves both runtimes.
# Instantiations of the standard library's templates that the compiler emits
# with default visibility are left out: they belong to the standard library,
# not to our interface, and so is __cfi_check, which builds with cross-DSO
# control-flow integrity add to every library. Any other difference, a missing
# entry or one that escaped, fails.
set -euo pipefail
nm_tool=$1
library=$2
list=$3

normalise() { sed -e 's/std::__1::/std::/g' -e 's/std::__cxx11::/std::/g' -e 's/\[abi:cxx11\]//g'; }
std_pattern='^((typeinfo( name)? for |vtable for |VTT for |guard variable for )?(std::|__gnu_cxx::|__cxxabiv1::))'
actual=$("$nm_tool" -D --defined-only "$library" | awk '{print $3}' | c++filt | normalise | grep -Ev "$std_pattern" | grep -vx '__cfi_check' | LC_ALL=C sort -u)
expected=$(grep -Ev '^(#|$)' "$list" | normalise | LC_ALL=C sort -u)

if ! difference=$(diff <(echo "$expected") <(echo "$actual")); then
    echo "exported interface of $library differs from $list"
    echo "(< only in the list, > only in the library)"
    echo "$difference"
    exit 1
fi
echo "exported interface matches $list ($(echo "$expected" | wc -l) symbols)"
