#!/usr/bin/env bash
# The demo: installs what is missing, builds, lays out an installation in ./demo, writes the year-end
# export of 200 invented taxpayers and transfers it twice (the first run creates the returns from
# 740-ANA, the second fills their sections), with the report printed to PDF.
#   DEMO_DIR   where the installation goes (default ./demo; a demo left there by an earlier run is replaced)
#   JOBS       parallel build jobs (default: the number of processors)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
demo="${DEMO_DIR:-$root/demo}"
build="$root/build"

bash scripts/install-deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1 ||
  { cat "$build.configure.log"; exit 1; }
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target xfrcont xfrcont-setup xfrcont-sample xfrcont-archive

# Only a folder that an earlier demo laid out is replaced; anything else there is somebody's.
if [[ -e "$demo" ]]; then
  if [[ -f "$demo/host.ini" && -d "$demo/d/STUDIO" ]]; then
    rm -rf "$demo"
  elif [[ -n "$(ls -A "$demo")" ]]; then
    echo "demo: $demo holds files that no demo put there; set DEMO_DIR to another folder" >&2
    exit 1
  fi
fi

echo "== xfrcont-setup $demo"
"$build/tools/setup/xfrcont-setup" "$demo" --open-command true
echo "== xfrcont-sample: 200 taxpayers"
"$build/tools/sample/xfrcont-sample" --taxpayers 200 --seed 1 --out "$demo/e/EXPORT"

export XFRCONT_HOST="$demo/host.ini"
export TMPDIR="$demo/tmp"  # the printed report lands here
mkdir -p "$TMPDIR"
report="$demo/d/STUDIO/2022/740-2022/ARCHIVI/LOG/IMPOR001.TXT"
changes="$demo/d/STUDIO/2022/740-2022/ARCHIVI/LOG/IMPOR001.CSV"
page="$demo/d/STUDIO/2022/740-2022/ARCHIVI/LOG/IMPOR001.html"
for run in 1 2; do
  echo "== xfrcont C D 'E:\\EXPORT\\' 1 1 1 0 1 0 (run $run)"
  status=0
  (cd "$demo" && "$build/app/xfrcont" C D 'E:\EXPORT\' 1 1 1 0 1 0) || status=$?
  echo "   exit status $status"
  if [[ ! -f "$report" ]]; then
    echo "   no report was written ($report)"
    continue
  fi
  # Each run writes the report anew: a UTF-8 copy of each is kept beside the installation.
  iconv -f WINDOWS-1252 -t UTF-8 "$report" | tr -d '\r' > "$demo/report-run$run.txt"
  echo "   the report's first lines ($demo/report-run$run.txt):"
  head -n 16 "$demo/report-run$run.txt" | sed 's/^/   /'
  # Every input file in walk order, by its section's name in the report: the sections find returns only
  # in the second run.
  for section in 'Frontespizio' 'Quadro RD' 'RE/Dati x ISA' 'RF/Dati x ISA' 'RG/Dati x ISA' 'Quadro IQ' \
    'Quadro AC' 'Quadro AC-For' 'Ex quadro EC' 'Acconti' 'Quadro LM' 'Quadro IS Sez. X' 'Quadro RX' \
    'Quadro RS Obbl.' 'Quadro IS I/II'; do
    lines="$(grep -F "$(printf '|%-17s|' "$section")" "$demo/report-run$run.txt" || true)"
    echo "   $section: $(printf '%s' "$lines" | grep -c . || true) lines, the first:"
    printf '%s\n' "$lines" | head -n 1 | sed 's/^/   /'
  done
  outcomes="$(grep -c '^| [-0-9]' "$demo/report-run$run.txt" || true)"
  wide="$(tr -d '\r' < "$report" | { grep '^| [-0-9]' || true; } | awk 'length($0) != 130' | wc -l)"
  echo "   $outcomes outcome lines, $wide of them not 130 characters wide"
  if [[ -f "$changes" ]]; then
    # Each run writes its change list anew too; a copy of each stays beside the installation.
    cp "$changes" "$demo/changes-run$run.csv"
    echo "   the change list: $changes ($(($(wc -l < "$changes") - 1)) changed fields; copy $demo/changes-run$run.csv)"
    sed -n '2,6p' "$changes" | tr -d '\r' | sed 's/^/   /'
  else
    echo "   no change list was written ($changes)"
  fi
  if [[ -f "$page" ]]; then
    # The page is written anew each run as well; a copy of each stays beside the installation.
    cp "$page" "$demo/page-run$run.html"
    echo "   the run's page, to open in a browser: $page (copy $demo/page-run$run.html)"
  else
    echo "   no page was written ($page)"
  fi
done

echo "== the returns of archive 001"
"$build/tools/archive/xfrcont-archive" returns | head -n 15 || true
pdf="$(ls -t "$TMPDIR"/*.PDF 2>/dev/null | head -n 1 || true)"
if [[ -n "$pdf" ]]; then
  echo "== the printed report: $pdf"
else
  echo "== no printed report in $TMPDIR"
fi
if [[ -s "$demo/messages.log" ]]; then
  echo "== messages of the runs: $demo/messages.log"
fi
