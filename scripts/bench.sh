#!/usr/bin/env bash
# Builds in Release and runs the benchmarks. The whole-transfer benchmark runs REPEATS times (default 3)
# and its medians are summed up at the end: records per second of the program and of the bare SQLite
# floor, their ratio, peak memory, and how the time grows from 1,000 to 10,000 taxpayers.
#   REPEATS   repetitions of the transfer benchmark (default 3)
#   FILTER    only the benchmarks whose name matches (Google Benchmark's --benchmark_filter)
#   JOBS      parallel build jobs (default 6)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$root/build-rel"
repeats="${REPEATS:-3}"
filter="${FILTER:-.}"

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${JOBS:-6}"

for bench in records_bench report_pdf_bench archive_ops marks_bench sections_bench user_locks_bench; do
  echo "== $bench"
  "$build/bench/$bench" --benchmark_filter="$filter"
done

echo "== transfer_bench ($repeats repetitions, medians)"
csv="$build/transfer_bench.csv"
"$build/bench/transfer_bench" --benchmark_filter="$filter" --benchmark_repetitions="$repeats" \
  --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true \
  --benchmark_out="$csv" --benchmark_out_format=csv

# The summary, from the medians in the CSV (its header follows the context lines).
awk -F, '
  /^name,/ { for (i = 1; i <= NF; i++) { name = $i; gsub(/"/, "", name); col[name] = i }; header = 1; next }
  !header || $1 !~ /_median"?$/ { next }
  {
    name = $1; gsub(/"/, "", name)
    split(name, part, "/"); sub(/taxpayers:/, "", part[2]); sub(/run:/, "", part[3])
    key = part[2] " " part[3]
    rps[key] = $(col["items_per_second"]); floor[key] = $(col["floor_records_per_s"])
    ratio[key] = $(col["ratio_to_floor"]); peak[key] = $(col["peak_rss_MB"]); us[key] = $(col["us_per_record"])
    cpu[key] = $(col["cpu_us_per_record"]); n[key] = $(col["records"]); keys[key] = 1
  }
  END {
    printf "\n%-10s %-6s %8s %14s %14s %8s %9s %11s\n", "taxpayers", "run", "records", "records/s", "floor rec/s",
           "ratio", "peak MB", "cpu us/rec"
    for (t = 1000; t <= 10000; t *= 10) for (r = 0; r <= 1; r++) {
      k = t " " r
      if (!(k in keys)) continue
      printf "%-10d %-6s %8d %14.0f %14.0f %8.2f %9.1f %11.0f\n", t, (r == 0 ? "first" : "second"), n[k], rps[k],
             floor[k], ratio[k], peak[k], cpu[k]
    }
    for (r = 0; r <= 1; r++) {
      a = "1000 " r; b = "10000 " r
      if ((a in keys) && (b in keys) && us[a] > 0)
        printf "%s run: 10x the taxpayers took %.1fx as long (wall), %.1fx (cpu)\n", (r == 0 ? "first" : "second"),
               (n[b] * us[b]) / (n[a] * us[a]), (n[b] * cpu[b]) / (n[a] * cpu[a])
    }
  }' "$csv"
