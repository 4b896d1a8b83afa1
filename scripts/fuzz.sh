#!/usr/bin/env bash
# Runs every libFuzzer target (fuzz/) for a given time each, on its corpus.
#   scripts/fuzz.sh [seconds per target] [target ...]
# With FUZZ_RUNS=n in the environment a target stops after n executions instead
# (the seconds still bound it).
# Builds build-fuzz with clang 14 (libFuzzer, AddressSanitizer and clang's
# UndefinedBehaviorSanitizer, float-cast-overflow included), writes the seed
# corpora with the program's own writers (make_seeds), and grows the corpora in
# build-fuzz/corpus/<target>. An input that crashes, trips a sanitizer, takes more
# than 1 s or allocates more than 512 MB at once fails the run; libFuzzer leaves it
# in build-fuzz/artifacts/<target>/. Prints the executions of every target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
build="$root/build-fuzz"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache
                                          -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DLUMORA_FUZZ=ON \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j2 >/dev/null

targets=("$@")
[ ${#targets[@]} -eq 0 ] && mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")

rm -rf "$build/seeds"
"$build/fuzz/make_seeds" "$build/seeds"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=0
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  log="$build/fuzz_$t.log"
  runs_option=()
  [ -n "${FUZZ_RUNS:-}" ] && runs_option=(-runs="$FUZZ_RUNS")
  if "$build/fuzz/fuzz_$t" "$corpus" "$build/seeds/$t" -max_total_time="$seconds" "${runs_option[@]}" \
      -timeout=1 -malloc_limit_mb=512 -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$artifacts" -print_final_stats=1 >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed=1
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  printf '%-12s %-7s %12s executions in %ss\n' "$t" "$status" "$runs" "$seconds"
  [ "$status" = ok ] || tail -n 40 "$log"
done
exit $failed
