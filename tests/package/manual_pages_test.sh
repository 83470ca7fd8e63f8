#!/usr/bin/env bash
# manual_pages_test.sh PAGES_DIR PROGRAM...: every option and exit status a program's --help names is in its
# manual page as man renders it, and the page has the sections an administrator looks for.
set -euo pipefail
pages="$1"; shift
failed=0
for program in "$@"; do
  name="$(basename "$program")"
  page="$pages/$name.1"
  # Plain ASCII, wide lines: an option renders as it is typed, on one line.
  rendered="$(LC_ALL=C MANWIDTH=250 MAN_KEEP_FORMATTING= man -l "$page" 2>&1 | col -b)"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS"; do
    if ! grep -qx "$section" <<< "$rendered"; then
      echo "$name: the page has no section $section"; failed=1
    fi
  done
  # Options are words that start with one or two dashes after a blank, a bracket, a bar or a parenthesis.
  options="$("$program" --help | grep -oE '(^|[][ |(])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[][ |(]//' | sort -u)"
  if [[ -z "$options" ]]; then
    echo "$name: --help names no option"; failed=1
  fi
  for option in $options; do
    if ! grep -qE -- "(^|[^A-Za-z0-9-])${option}([^A-Za-z0-9-]|$)" <<< "$rendered"; then
      echo "$name: option $option of --help is not in $page"; failed=1
    fi
  done
  # Every exit status --help lists (a line of two blanks, the number, two blanks) has its entry.
  statuses="$("$program" --help | sed -nE 's/^  ([0-9]+)  .*/\1/p')"
  for status in $statuses; do
    if ! sed -n '/^EXIT STATUS$/,/^[A-Z]/p' <<< "$rendered" | grep -E "^ +${status}\b|^${status}\b" > /dev/null; then
      echo "$name: exit status $status of --help is not in $page"; failed=1
    fi
  done
  echo "$name: $(wc -w <<< "$options") options, $(wc -w <<< "$statuses") exit statuses checked"
done
exit "$failed"
