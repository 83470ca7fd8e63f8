#!/usr/bin/env bash
# The one test command: installs what is missing, builds with warnings as errors and runs every test;
# then the same with AddressSanitizer and UBSan (skipped with XFRCONT_FAST=1, never in CI); then, with
# XFRCONT_CLANG=1 (as .ci/run sets it), the same again built by clang, whose warnings are not gcc's.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/install-deps.sh
jobs="$(nproc)"

run_pass() {
  local dir="$1"; shift
  cmake -S . -B "$dir" -G Ninja "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}

mkdir -p build
run_pass build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXFRCONT_WERROR=ON
if [[ "${XFRCONT_FAST:-0}" != 1 || "${CI:-}" == true ]]; then
  mkdir -p build-asan
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_pass build-asan -DCMAKE_BUILD_TYPE=Debug -DXFRCONT_WERROR=ON -DXFRCONT_SANITIZE=ON
fi
if [[ "${XFRCONT_CLANG:-0}" == 1 ]]; then
  mkdir -p build-clang
  run_pass build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo -DXFRCONT_WERROR=ON -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++
fi
