#!/usr/bin/env bash
# debian_package_test.sh BUILD_DIR SOURCE_DIR VERSION: makes the .deb of the build, checks what its control
# file says, unpacks it into an empty folder and lays out and runs an office from that tree alone. Every
# file call of the programs is traced: none may reach the source or the build folder.
set -euo pipefail
build="$(cd "$1" && pwd)"; source="$(cd "$2" && pwd)"; version="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/xfrcont-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
case "$work/" in "$source"/*|"$build"/*) echo "the temporary folder $work lies in the source tree"; exit 1;; esac
fail() { echo "FAILED: $*"; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb="$(ls "$work"/package/xfrcont_*.deb)"
[[ "$(basename "$deb")" == "xfrcont_${version}_"*.deb ]] || fail "the package $deb is not of version $version"

# The control file: the project's version, and a dependency on the package of every library a program
# links against, and on the ODBC driver of the reference tables.
info="$(dpkg-deb -I "$deb")"
echo "$info"
grep -qx " Version: $version" <<< "$info" || fail "dpkg-deb -I names no version $version"
depends="$(sed -n 's/^ Depends: //p' <<< "$info")"
# The package names of Depends, one a line, without their versions.
dependency_names="$(tr ',' '\n' <<< "$depends" | sed -E 's/^ +//; s/ .*//')"
has_dependency() { grep -qxF -- "$1" <<< "$dependency_names"; }
has_dependency libsqliteodbc || fail "no dependency on libsqliteodbc"
rm -rf "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
# Moved after unpacking: the programs find their data from where they are, not from where they were put.
mv "$work/unpacked" "$work/tree"
bin="$work/tree/usr/bin"
ldconfig="$(command -v ldconfig || echo /sbin/ldconfig)"  # not on a user's path on Debian
for program in xfrcont xfrcont-setup xfrcont-archive xfrcont-users xfrcont-defc xfrcont-sample; do
  [[ -x "$bin/$program" ]] || fail "$program is not in the package"
  page="$work/tree/usr/share/man/man1/$program.1.gz"
  [[ -f "$page" ]] || fail "the manual page of $program is not in the package"
  rendered="$(LC_ALL=C man -l "$page" 2> /dev/null)"
  grep -q "^SYNOPSIS" <<< "$rendered" || fail "man -l $page shows no synopsis"
  for library in $(readelf -d "$bin/$program" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
    # awk reads to the end: quitting early would kill ldconfig with SIGPIPE and, under pipefail, the test.
    path="$("$ldconfig" -p | awk -v l="$library" '$1 == l && !found {print $NF; found = 1}')"
    [[ -n "$path" ]] || fail "$program: $library is not on this machine"
    owner="$(dpkg -S "$(readlink -f "$path")" 2>/dev/null || dpkg -S "$path")"
    owner="${owner%%:*}"
    has_dependency "$owner" || fail "$program links $library of $owner, which the package does not depend on"
  done
done
for doc in README.md ADMIN.md; do
  [[ -s "$work/tree/usr/share/doc/xfrcont/$doc" ]] || fail "$doc is not in the package"
done

# Everything below runs from the tree, with a path and an environment that name neither folder.
export -n XFRCONT_SOURCE_DIR XFRCONT_BINARY_DIR XFRCONT_HOST 2> /dev/null || true
mkdir -p "$work/home"
in_tree() {
  env -i PATH="$bin:/usr/bin:/bin" HOME="$work/home" LANG=C.UTF-8 TMPDIR="$work" ${XFRCONT_HOST:+XFRCONT_HOST="$XFRCONT_HOST"} \
    strace -f -qq -e trace=%file -o "$(mktemp "$work/trace.XXXXXX")" "$@"
}
[[ "$(in_tree xfrcont --version)" == "xfrcont $version" ]] || fail "xfrcont --version does not name $version"

office="$work/office"
echo "package pw" > "$work/password"
setup_output="$(in_tree xfrcont-setup "$office" --password-file "$work/password")" || fail "xfrcont-setup: $setup_output"
echo "$setup_output"
grep -qF "'$bin/xfrcont' C D" <<< "$setup_output" || fail "the printed run line does not name the tree's xfrcont"
in_tree xfrcont-sample --taxpayers 30 --seed 7 --out "$office/e/EXPORT" || fail "xfrcont-sample"
export XFRCONT_HOST="$office/host.ini"
archive_folder="$office/d/STUDIO/2022/740-2022/ARCHIVI"
for run in 1 2; do
  status=0
  in_tree xfrcont C D 'E:\EXPORT\' 1 1 0 0 1 0 || status=$?
  [[ "$status" == 0 ]] || fail "run $run of xfrcont ended with status $status"
  grep -q '|X' "$archive_folder/LOG/IMPOR001.TXT" || fail "the report of run $run says no data arrived"
done
returns="$(in_tree xfrcont-archive returns)" || fail "xfrcont-archive returns"
count="$(grep -c . <<< "$returns" || true)"
echo "xfrcont-archive returns: $count rows"
(( count >= 20 )) || fail "xfrcont-archive lists $count returns of 30 taxpayers"
recorded="$(sqlite3 "$archive_folder/cbstudio.sqlite" "SELECT program_version FROM sys_layout")"
[[ "$recorded" == "$version" ]] || fail "the archive records version '$recorded', not $version"

for trace in "$work"/trace.*; do
  if grep -E "\"($source|$build)(/|\")" "$trace" | head -5 | grep .; then
    fail "a program of the package reached the source or build folder ($trace)"
  fi
done
echo "the package runs on its own: $(ls "$work"/trace.* | wc -l) program calls, none reached $source or $build"
