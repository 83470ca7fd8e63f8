#!/usr/bin/env bash
# Builds in Release and runs the benchmarks. The whole-transfer benchmark runs REPEATS times (default 3)
# and its medians are summed up at the end: records per second of the program and of the bare SQLite
# floor, their ratio, peak memory, and how the time grows from 1,000 to 10,000 taxpayers. Its runs with
# the archive on a PostgreSQL server (BM_TransferOnServer, a private server on 127.0.0.1) are long, a few
# milliseconds a record, and run once; the summary gives them beside the SQLite runs of the same size.
#   REPEATS   repetitions of the transfer benchmark on SQLite (default 3)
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

# The transfer benchmarks that FILTER selects, as one anchored regex for the SQLite ones and one for the
# server ones (their names hold no regex characters).
names="$("$build/bench/transfer_bench" --benchmark_list_tests --benchmark_filter="$filter" 2>/dev/null)"
only() {
  local picked
  picked="$(grep "$@" <<<"$names" | paste -sd'|')" || true
  [ -z "$picked" ] || echo "^($picked)\$"
}
sqlite_names="$(only -v '^BM_TransferOnServer/')"
server_names="$(only '^BM_TransferOnServer/')"
csv="$build/transfer_bench.csv"
server_csv="$build/transfer_server_bench.csv"
rm -f "$csv" "$server_csv"
if [ -n "$sqlite_names" ]; then
  echo "== transfer_bench ($repeats repetitions, medians)"
  "$build/bench/transfer_bench" --benchmark_filter="$sqlite_names" --benchmark_repetitions="$repeats" \
    --benchmark_report_aggregates_only=true --benchmark_counters_tabular=true \
    --benchmark_out="$csv" --benchmark_out_format=csv
fi
if [ -n "$server_names" ]; then
  echo "== transfer_bench, archive on a PostgreSQL server (1 repetition)"
  "$build/bench/transfer_bench" --benchmark_filter="$server_names" --benchmark_repetitions=1 \
    --benchmark_counters_tabular=true --benchmark_out="$server_csv" --benchmark_out_format=csv
fi

# The summary, from the CSVs (each one's header follows its context lines): the medians of the SQLite
# runs (or their one run), and the single runs on the server with their ratio to the SQLite run of the same size.
summed=()
for file in "$csv" "$server_csv"; do [ -f "$file" ] && summed+=("$file"); done
[ ${#summed[@]} -gt 0 ] || exit 0
awk -F, '
  BEGIN { split("", keys); split("", s_keys); split("", skipped) }
  FNR == 1 { header = 0; delete col }
  /^name,/ { for (i = 1; i <= NF; i++) { name = $i; gsub(/"/, "", name); col[name] = i }; header = 1; next }
  !header { next }
  {
    name = $1; gsub(/"/, "", name)
    split(name, part, "/"); sub(/taxpayers:/, "", part[2]); sub(/run:/, "", part[3])
    key = part[2] " " part[3]
    if (part[1] == "BM_TransferOnServer") {
      if ($(col["error_occurred"]) == "true") {
        message = $(col["error_message"]); for (i = col["error_message"] + 1; i <= NF; i++) message = message "," $i
        gsub(/"/, "", message); skipped[key] = message; next
      }
      s_rps[key] = $(col["items_per_second"]); s_peak[key] = $(col["peak_rss_MB"]); s_us[key] = $(col["us_per_record"])
      s_cpu[key] = $(col["cpu_us_per_record"]); s_server_cpu[key] = $(col["server_cpu_us_per_record"])
      s_statements[key] = $(col["statements_per_record"]); s_n[key] = $(col["records"]); s_keys[key] = 1
      next
    }
    if (part[1] != "BM_Transfer" || $1 ~ /_(mean|stddev|cv)"?$/) next  # the median, or the one run of REPEATS=1
    rps[key] = $(col["items_per_second"]); floor[key] = $(col["floor_records_per_s"])
    ratio[key] = $(col["ratio_to_floor"]); peak[key] = $(col["peak_rss_MB"]); us[key] = $(col["us_per_record"])
    bare[key] = $(col["bare_floor_records_per_s"]); bare_ratio[key] = $(col["ratio_to_bare_floor"])
    cpu[key] = $(col["cpu_us_per_record"]); n[key] = $(col["records"]); keys[key] = 1
  }
  function growth(what, count, wall, cpu_time,    r, a, b) {
    for (r = 0; r <= 1; r++) {
      a = "1000 " r; b = "10000 " r
      if ((a in count) && (b in count) && wall[a] > 0)
        printf "%s%s run: 10x the taxpayers took %.1fx as long (wall), %.1fx (cpu)\n", what, (r == 0 ? "first" : "second"),
               (count[b] * wall[b]) / (count[a] * wall[a]), (count[b] * cpu_time[b]) / (count[a] * cpu_time[a])
    }
  }
  END {
    if (length(keys) > 0) {
      printf "\n%-10s %-6s %8s %14s %14s %8s %14s %8s %9s %11s\n", "taxpayers", "run", "records", "records/s",
             "floor rec/s", "ratio", "bare rec/s", "ratio", "peak MB", "cpu us/rec"
      for (t = 1000; t <= 10000; t *= 10) for (r = 0; r <= 1; r++) {
        k = t " " r
        if (!(k in keys)) continue
        printf "%-10d %-6s %8d %14.0f %14.0f %8.2f %14.0f %8.2f %9.1f %11.0f\n", t, (r == 0 ? "first" : "second"), n[k],
               rps[k], floor[k], ratio[k], bare[k], bare_ratio[k], peak[k], cpu[k]
      }
      growth("", n, us, cpu)
    }
    if (length(s_keys) > 0 || length(skipped) > 0) {
      printf "\narchive on the server (one run each; cpu: the program'"'"'s, srv: the CPU of all the server'"'"'s processes)\n"
      printf "%-10s %-6s %8s %14s %9s %11s %11s %9s %12s\n", "taxpayers", "run", "records", "records/s", "peak MB",
             "cpu us/rec", "srv us/rec", "stmt/rec", "to SQLite"
      for (t = 1000; t <= 10000; t *= 10) for (r = 0; r <= 1; r++) {
        k = t " " r
        if (k in skipped) { printf "%-10d %-6s skipped: %s\n", t, (r == 0 ? "first" : "second"), skipped[k]; continue }
        if (!(k in s_keys)) continue
        to_sqlite = (k in keys) && rps[k] > 0 ? sprintf("%.2f", s_rps[k] / rps[k]) : "-"
        printf "%-10d %-6s %8d %14.0f %9.1f %11.0f %11.0f %9.1f %12s\n", t, (r == 0 ? "first" : "second"), s_n[k],
               s_rps[k], s_peak[k], s_cpu[k], s_server_cpu[k], s_statements[k], to_sqlite
      }
      growth("server, ", s_n, s_us, s_cpu)
    }
  }' "${summed[@]}"
