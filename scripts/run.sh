#!/usr/bin/env bash
# Builds Lumora (installing missing Debian packages when run as root) and starts it.
# Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
lumora_install_deps
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j2 --target lumora
exec "$root/build/src/app/lumora" "$@"
