#!/usr/bin/env bash
# Builds Lumora (installing missing Debian packages when run as root) and starts it.
# Extra arguments go to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
lumora_install_deps
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -f "$root/src/app/CMakeLists.txt" ]; then
  cmake --build "$root/build" -j2 --target lumora
  exec "$root/build/src/app/lumora" "$@"
fi
# No desktop program yet: run the camera-calibration demonstration.
cmake --build "$root/build" -j2 --target calibrate_demo
exec "$root/build/src/numerics/calibrate_demo" "$@"
