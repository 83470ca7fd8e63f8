#!/usr/bin/env bash
# run_page_warning_test.sh BUILD_DIR: the page never changes how a run ends. A page that cannot be written
# (a folder holds its name) is a warning and the exit status stays; a preview writes a page of its own
# name and leaves the real run's page as it was.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/tools/setup/xfrcont-setup" "$work/office" --open-command true > /dev/null
"$build/tools/sample/xfrcont-sample" --taxpayers 6 --seed 2 --out "$work/office/e/EXPORT" > /dev/null
export XFRCONT_HOST="$work/office/host.ini" TMPDIR="$work/tmp"
mkdir -p "$TMPDIR"
log="$work/office/d/STUDIO/2022/740-2022/ARCHIVI/LOG"
failed=0
fail() { echo "run_page_warning_test: $*"; failed=1; }

mkdir -p "$log/IMPOR001.html/held"
status=0
(cd "$work/office" && "$build/app/xfrcont" C D 'E:\EXPORT\' 1 1 0 0 1 0 > /dev/null) || status=$?
[[ "$status" == 0 ]] || fail "the run that could not write its page ended with status $status, not 0"
grep -q "Pagina dell'esecuzione non scritta: .*IMPOR001.html" "$work/office/messages.log" ||
  fail "no warning about the page in the messages log"
grep -q "FINE RECUPERO" "$log/IMPOR001.TXT" || fail "the report has no closing line"
[[ -d "$log/IMPOR001.html/held" ]] || fail "the folder in the page's place was touched"

rm -rf "$log/IMPOR001.html"
(cd "$work/office" && "$build/app/xfrcont" C D 'E:\EXPORT\' 1 1 0 0 1 0 > /dev/null)
real="$(sha256sum < "$log/IMPOR001.html")"
(cd "$work/office" && "$build/app/xfrcont" C D 'E:\EXPORT\' 1 1 0 0 1 0 -ANTEPRIMA > /dev/null)
[[ -f "$log/IMPOR001-ANTEPRIMA.html" ]] || fail "the preview wrote no IMPOR001-ANTEPRIMA.html"
grep -q '<dd id="anteprima">sì</dd>' "$log/IMPOR001-ANTEPRIMA.html" || fail "the preview's page does not say so"
[[ "$(sha256sum < "$log/IMPOR001.html")" == "$real" ]] || fail "the preview changed the real run's page"
if [[ "$failed" == 0 ]]; then echo "run_page_warning_test: the page's failure a warning, the preview's page apart"; fi
exit "$failed"
