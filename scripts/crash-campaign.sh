#!/usr/bin/env bash
# Crash campaign: kills xfrcont with SIGKILL at random moments and checks that completing runs end exactly
# where uninterrupted runs do.
#
#   bash scripts/crash-campaign.sh [TRIALS]      (default 100)
#
# One installation (xfrcont-setup) with a xfrcont-sample export of every input file is the start of
# everything. The reference makes RUNS uninterrupted runs from it. Each trial starts from the same place,
# makes the runs before a randomly chosen one, starts that one and kills it at a random moment of its
# reference duration, checks that the report it left holds whole lines only, then completes the work by
# making that run again and the ones after it. It then compares with the reference: the same returns, the
# same archive (`xfrcont-archive dump` of every return, the control record's stamps aside), the same
# marks of every mark file, and `PRAGMA integrity_check` ok. One line per differing trial, then the
# summary: trials, killed mid-run, differing, corrupt. Exit status 1 when any trial differs or is corrupt.
#
# Then the undo: the reference also undoes its last run (`xfrcont-archive undo`) into a second state; a
# trial whose chosen step is that undo makes every run, kills the undo at a random moment, completes it
# with a second undo (when the kill came before its end) and is compared with that second state.
#
# TAXPAYERS=40 RUNS=2 SEED=1 BUILD=build KEEP=1 (keeps the work folder of differing trials)
set -euo pipefail
trap 'echo "crash-campaign: failed at line $LINENO" >&2' ERR
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
trials="${1:-100}"
taxpayers="${TAXPAYERS:-40}"
runs="${RUNS:-2}"
seed="${SEED:-1}"
build="${BUILD:-$root/build}"
[[ "$build" = /* ]] || build="$root/$build"
for tool in app/xfrcont tools/setup/xfrcont-setup tools/sample/xfrcont-sample tools/archive/xfrcont-archive; do
  if [[ ! -x "$build/$tool" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
    cmake --build "$build" -j "${JOBS:-6}" --target xfrcont xfrcont-setup xfrcont-sample xfrcont-archive
    break
  fi
done
xfrcont="$build/app/xfrcont"
archive_tool="$build/tools/archive/xfrcont-archive"
work="$(mktemp -d "${TMPDIR:-/tmp}/crash-campaign.XXXXXX")"
trap '[[ "${KEEP:-0}" == 1 ]] || rm -rf "$work"' EXIT
RANDOM="$seed"

# The installation every run starts from.
printf 'Prova-Campagna-1\n' > "$work/password"
"$build/tools/setup/xfrcont-setup" "$work/pristine" --password-file "$work/password" --data "$root/data" \
  --open-command true > /dev/null
"$build/tools/sample/xfrcont-sample" --taxpayers "$taxpayers" --seed "$seed" --out "$work/pristine/e/EXPORT" \
  --definitions "$root/data/definitions/TCO" > /dev/null

run_args=(C D 'E:\EXPORT\' 1 1 0 0 1 0)
# One run on an installation, waited for; its status.
run() {
  local dir="$1"
  mkdir -p "$dir/tmp"
  mkdir -p "$dir/tmp"
  XFRCONT_HOST="$dir/host.ini" TMPDIR="$dir/tmp" XDG_RUNTIME_DIR="$dir/tmp" \
    "$xfrcont" "${run_args[@]}" < /dev/null > "$dir/run.out" 2> "$dir/run.err" && return 0
  return $?
}
now_ms() { date +%s%3N; }
# The number of the newest run of the run table.
newest_run() {
  XFRCONT_HOST="$1/host.ini" "$archive_tool" runs | awk -F '\t' 'NR > 1 && $1 ~ /^[0-9]+$/ {n = $1} END {print n}'
}
# The undo of run $2 on an installation, waited for; its status.
undo() {
  local dir="$1"
  XFRCONT_HOST="$dir/host.ini" TMPDIR="$dir/tmp" XDG_RUNTIME_DIR="$dir/tmp" \
    "$archive_tool" undo "$2" < /dev/null > "$dir/undo.out" 2> "$dir/undo.err" && return 0
  return $?
}

# What is compared: the returns, every return's dump without the control record's stamps (date, time and
# user of the last change, of the last transfer and of the business income), and every mark file's marks
# as a sorted set (their order follows the history of the transfers, not the data).
state() {
  local dir="$1"
  local -a env=(env "XFRCONT_HOST=$dir/host.ini")
  "${env[@]}" "$archive_tool" returns
  "${env[@]}" "$archive_tool" returns | tail -n +2 | cut -f1 | while read -r number; do
    echo "== return $number"
    "${env[@]}" "$archive_tool" dump "$((10#$number))" |
      awk -F '\t' '!($1 ~ /^088\./ && ($2 == 92 || $2 == 108 || $2 == 120 || $2 == 572 || $2 == 588 || $2 == 2048 || $2 == 2064))'
  done
  python3 - "$dir/d/STUDIO/2022/740-2022/ARCHIVI/001" <<'PY'
import os, sys, xml.etree.ElementTree as ET
folder = sys.argv[1]
for name in sorted(os.listdir(folder)):
    path = os.path.join(folder, name)
    # A staged file of a run killed before its commit stays for an hour (another workstation's may be in
    # flight); it holds no marks of the archive.
    if not name.startswith("COLORDATA") or not name.endswith(".XML"):
        continue
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        print(name, "unreadable", error)
        continue
    marks = sorted((tab.tag, ip.tag, ip.get("from", ""), ip.text or "") for tab in root for ip in tab)
    print(name, len(marks))
    for mark in marks:
        print(" ", *mark)
PY
}

integrity() {
  sqlite3 "$1/d/STUDIO/2022/740-2022/ARCHIVI/cbstudio.sqlite" 'PRAGMA integrity_check;' 2>&1 | tr '\n' ' '
}

# Every line of the report ends with CR LF: a killed run never leaves half a line.
report_whole() {
  python3 - "$1/d/STUDIO/2022/740-2022/ARCHIVI/LOG/IMPOR001.TXT" <<'PY'
import os, sys
path = sys.argv[1]
data = open(path, "rb").read() if os.path.exists(path) else b""
lines = data.split(b"\r\n")
sys.exit(0 if lines[-1] == b"" and all(b"\n" not in line and b"\r" not in line for line in lines) else 1)
PY
}

cp -a "$work/pristine" "$work/reference"
declare -a duration
for ((r = 1; r <= runs; r++)); do
  start="$(now_ms)"
  run "$work/reference" || { echo "reference run $r ended with status $?"; cat "$work/reference/run.err"; exit 1; }
  duration[r]=$(($(now_ms) - start))
done
state "$work/reference" > "$work/reference.state" 2>&1 || true
undone="$(newest_run "$work/reference")"
start="$(now_ms)"
undo "$work/reference" "$undone" || { echo "the reference's undo ended with status $?"; cat "$work/reference/undo.out"; exit 1; }
duration[runs + 1]=$(($(now_ms) - start))
state "$work/reference" > "$work/reference-undone.state" 2>&1 || true
echo "reference: $runs runs of $taxpayers taxpayers, ${duration[*]} ms; $(grep -c '^== return' "$work/reference.state") returns"

killed_mid=0
differing=0
corrupt=0
for ((trial = 1; trial <= trials; trial++)); do
  dir="$work/trial-$trial"
  rm -rf "$dir"
  cp -a "$work/pristine" "$dir"
  k=$((RANDOM % (runs + 1) + 1))  # runs + 1: the undo
  delay=$((RANDOM * 32768 + RANDOM))
  delay=$((delay % (duration[k] * 12 / 10 + 1)))
  problem=""
  for ((r = 1; r < k && r <= runs; r++)); do run "$dir" || problem="run $r ended with status $?"; done
  mkdir -p "$dir/tmp"
  if ((k > runs)); then
    undone="$(newest_run "$dir")"
    XFRCONT_HOST="$dir/host.ini" TMPDIR="$dir/tmp" XDG_RUNTIME_DIR="$dir/tmp" \
      "$archive_tool" undo "$undone" < /dev/null > "$dir/undo.out" 2> "$dir/undo.err" &
  else
    XFRCONT_HOST="$dir/host.ini" TMPDIR="$dir/tmp" XDG_RUNTIME_DIR="$dir/tmp" \
      "$xfrcont" "${run_args[@]}" < /dev/null > "$dir/run.out" 2> "$dir/run.err" &
  fi
  pid=$!
  sleep "$((delay / 1000)).$(printf '%03d' $((delay % 1000)))"
  kill -KILL "$pid" 2> /dev/null || true
  status=0
  { wait "$pid"; } 2> /dev/null || status=$?
  if [[ "$status" == 137 ]]; then
    killed_mid=$((killed_mid + 1))
    if ((k <= runs)); then
      report_whole "$dir" || problem="${problem:+$problem; }the killed run's report holds a partial line"
    fi
  fi
  for ((r = k; r <= runs; r++)); do run "$dir" || problem="${problem:+$problem; }completing run $r ended with status $?"; done
  expected="$work/reference.state"
  if ((k > runs)); then
    expected="$work/reference-undone.state"
    # A killed undo is completed by the same undo again.
    if [[ "$status" != 0 ]]; then
      undo "$dir" "$undone" || problem="${problem:+$problem; }the completing undo of run $undone ended with status $?"
    fi
  fi
  check="$(integrity "$dir")"
  if [[ "$check" != "ok " ]]; then
    corrupt=$((corrupt + 1))
    problem="${problem:+$problem; }integrity: $check"
  fi
  state "$dir" > "$dir.state" 2>&1 || true
  if ! cmp -s "$dir.state" "$expected"; then
    problem="${problem:+$problem; }differs: $( (diff "$expected" "$dir.state" || true) | sed -n 2p | cut -c1-120)"
  fi
  if [[ -n "$problem" ]]; then
    differing=$((differing + 1))
    what="run $k"
    ((k <= runs)) || what="the undo"
    echo "trial $trial ($what killed after $delay ms, status $status): $problem"
    [[ "${KEEP:-0}" == 1 ]] && echo "  kept in $dir"
  else
    rm -rf "$dir" "$dir.state"
  fi
done
echo "trials $trials, killed mid-run $killed_mid, differing $differing, corrupt $corrupt"
if [[ "$differing" != 0 || "$corrupt" != 0 ]]; then exit 1; fi
