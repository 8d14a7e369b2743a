#!/usr/bin/env bash
# Checks the README's quick start on a plain Debian 12: in a fresh minimal
# root made with debootstrap (DIR, made when it does not exist), it runs only
# the quick start's apt-get lines as they stand, as root (who has no sudo there)
# and again as a user through sudo, then its two commands and its compile line
# in a clean clone of this checkout's HEAD, and compares what the program
# prints with the README. Needs root, debootstrap and the network; CI does not
# run it.
set -euo pipefail
root=${1:?usage: quickstart-in-chroot.sh DIR}
here=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -x "$root/bin/bash" ]; then
    debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian
fi
# The quick start's shell lines and its output, as the README shows them.
readme_block() {
    awk -v lead="$1" 'index($0, lead) { found = 1; next }
        found && /^```/ && !inside { inside = 1; next }
        inside && /^```$/ { exit }
        inside { print }' "$here/README.md"
}
commands=$(readme_block 'On Debian 12, in a checkout of this repository:')
compile=$(readme_block 'Compile it against the install in `out/` and run it:')
printed=$(readme_block 'It prints:')
# The apt-get lines run as they stand: by root in a root without sudo, then
# by a user through sudo.
apt_lines=$(grep 'apt-get ' <<<"$commands")
workflow=$(grep -v 'apt-get ' <<<"$commands")

rm -rf "$root/src"
git clone -q "$here" "$root/src"
mounted=()
for fs in proc sys dev dev/pts; do
    mount --bind "/$fs" "$root/$fs"
    mounted=("$root/$fs" "${mounted[@]}")
done
trap 'for m in "${mounted[@]}"; do umount "$m"; done' EXIT
cp /etc/resolv.conf "$root/etc/resolv.conf"

if chroot "$root" sh -c 'command -v sudo' >/dev/null; then
    echo "quickstart-in-chroot: $root has sudo; it must be a plain Debian 12 root" >&2
    exit 1
fi
chroot "$root" env DEBIAN_FRONTEND=noninteractive bash -euo pipefail -c "$apt_lines"
# The same lines by a user who may use sudo (they find everything installed).
chroot "$root" bash -euo pipefail -c "apt-get install -y -q sudo >/dev/null &&
    { id builder >/dev/null 2>&1 || useradd --create-home builder; } &&
    echo 'builder ALL=(ALL) NOPASSWD: ALL' >/etc/sudoers.d/builder"
echo "$apt_lines" >"$root/tmp/quickstart-apt-lines.sh"
chroot "$root" su builder -c 'bash -euo pipefail /tmp/quickstart-apt-lines.sh'
# sudo refuses to go from a root without a root password unless told to.
chroot "$root" env SUDO_FORCE_REMOVE=yes apt-get purge -y -q sudo >/dev/null
chroot "$root" bash -euo pipefail -c "cd /src && $workflow"
output=$(chroot "$root" bash -euo pipefail -c "cd /src && $compile" 2>/dev/null)
if [ "$output" != "$printed" ]; then
    echo "quickstart-in-chroot: the program printed" >&2
    echo "$output" >&2
    exit 1
fi
echo "quickstart-in-chroot: the quick start works on a plain Debian 12"
