#!/usr/bin/env bash
# Builds everything and runs every test: the full build under Xvfb (the 3D view
# and the desktop shell need a display), then the core libraries again under
# AddressSanitizer + UndefinedBehaviorSanitizer, a short run of every fuzz target
# on its corpus (clang's libFuzzer), and the view tests with the stress test
# under ThreadSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
lumora_install_deps

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"

echo "== source format =="
bash "$root/scripts/check_format.sh"

echo "== full build and tests =="
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$root/build" -j2
xvfb-run -a -s "-screen 0 1280x1024x24" \
  ctest --test-dir "$root/build" --output-on-failure -j2

echo "== core tests under AddressSanitizer + UndefinedBehaviorSanitizer =="
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DLUMORA_SANITIZE=ON -DLUMORA_CORE_ONLY=ON
cmake --build "$root/build-asan" -j2
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-asan" --output-on-failure -j2

echo "== fuzz targets, a short run each (scripts/fuzz.sh for longer campaigns) =="
bash "$root/scripts/fuzz.sh" "${LUMORA_FUZZ_SECONDS:-10}"

echo "== view tests under ThreadSanitizer =="
# Only the view tests: they are the ones with a second (rendering) thread. Qt,
# GLib, D-Bus and Mesa are not built with the tool; reports that lie wholly inside
# them are accepted (src/view3d/tsan_suppressions.txt), any other fails the run.
cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMORA_TSAN=ON
tsan_tests=(gl_thread_view_test camera_view_test capture_test capture_counter_test view_stress_test)
cmake --build "$root/build-tsan" -j2 --target "${tsan_tests[@]}"
tsan_logs="$root/build-tsan/tsan-logs"
rm -rf "$tsan_logs"
mkdir -p "$tsan_logs"
for t in "${tsan_tests[@]}"; do
  TSAN_OPTIONS="halt_on_error=0:exitcode=0:second_deadlock_stack=1:log_path=$tsan_logs/$t" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$root/build-tsan/src/view3d/$t"
done
python3 "$root/scripts/tsan_reports.py" "$root/src/view3d/tsan_suppressions.txt" \
  "$tsan_logs"/* /dev/null
