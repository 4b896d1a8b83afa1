#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get from a folder of its own
# after the package build folder is gone, and runs the installed program.
#
#   bash scripts/package.sh [--keep]     (as root; --keep leaves it installed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
lumora_install_deps
keep=0
[ "${1:-}" = "--keep" ] && keep=1

build=$root/build-package
rm -rf "$build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLUMORA_BUILD_TESTS=OFF
cmake --build "$build" -j2
(cd "$build" && cpack -G DEB)

out=$(mktemp -d)
cp "$build"/lumora_*.deb "$out/"
rm -rf "$build"
deb=$(ls "$out"/lumora_*.deb)
echo "== $deb =="
dpkg-deb --field "$deb" Package Version Section Installed-Size Depends
dpkg-deb --contents "$deb" | awk '{print $6}'

export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq "$deb"

cd "$out"
echo "== installed: $(command -v lumora) =="
if ldd /usr/bin/lumora | grep -E 'not found|'"$root"; then
  echo "package.sh: the installed program needs files outside the package" >&2
  exit 1
fi
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lumora --version
env -u DISPLAY -u WAYLAND_DISPLAY /usr/bin/lumora help

if [ $keep -eq 0 ]; then
  apt-get remove -y -qq lumora
fi
rm -rf "$out"
