#!/usr/bin/env bash
# Runs every libFuzzer harness of fuzz/ for SECONDS each (default 60; 600 for the README's figures), built
# with clang in build-fuzz/ (-fsanitize=fuzzer,address,undefined). Each harness starts from a copy of its
# seed corpus (fuzz/corpus/<harness>, left as it is); what it finds goes to build-fuzz/findings/<harness>/.
# Ends with one line per harness (runs, corpus size, findings) and status 1 when anything was found.
#   JOBS=6 (build), HARNESSES="marks_fuzzer ini_fuzzer" (a subset), PARALLEL=1 (all harnesses at once,
#   one core each, for a machine with a core per harness)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
seconds="${1:-60}"
jobs="${JOBS:-6}"
build="$root/build-fuzz"

command -v clang++ >/dev/null || bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DXFRCONT_FUZZ=ON -DXFRCONT_WERROR=OFF > "$build.configure.log" 2>&1 \
  || { cat "$build.configure.log"; exit 1; }
harnesses="${HARNESSES:-$(cd fuzz && ls ./*_fuzzer.cc | sed 's|^\./||; s|\.cc$||' | tr '\n' ' ')}"
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $harnesses

run_harness() {
  local harness="$1" corpus="$build/corpus/$1" findings="$build/findings/$1"
  mkdir -p "$corpus" "$findings"
  cp -n fuzz/corpus/"$harness"/* "$corpus"/ 2>/dev/null || true
  echo "== $harness: $seconds s"
  local status=0
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" > "$build/$harness.log" 2>&1 || status=$?
  echo "$status" > "$build/$harness.status"
}

for harness in $harnesses; do
  if [[ "${PARALLEL:-0}" == 1 ]]; then run_harness "$harness" & else run_harness "$harness"; fi
done
wait

summary=()
found_any=0
for harness in $harnesses; do
  corpus="$build/corpus/$harness"
  findings="$build/findings/$harness"
  log="$build/$harness.log"
  status="$(cat "$build/$harness.status")"
  runs="$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)"
  count="$(find "$findings" -type f | wc -l)"
  [[ "$status" -ne 0 || "$count" -ne 0 ]] && found_any=1
  summary+=("$(printf '%-22s runs %10s  corpus %5s  findings %s  (exit %s)' "$harness" "${runs:-0}" \
    "$(find "$corpus" -type f | wc -l)" "$count" "$status")")
done
echo
printf '%s\n' "${summary[@]}"
exit "$found_any"
