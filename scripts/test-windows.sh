#!/usr/bin/env bash
# Cross-compiles the engine libraries for 64-bit Windows with mingw-w64 and runs their tests
# under Wine, inside one virtual display (Wine's GUI calls need it from the server's start).
set -euo pipefail
build=${1:-build-win}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
export WINEPREFIX="$top/$build/.wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$build"
xvfb-run -a bash -c '
  set -u
  build=$1
  mkdir -p "$WINEPREFIX"
  wineserver -p || true
  wineboot --init </dev/null >/dev/null 2>&1 &
  boot=$!
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release -DQUARVELIN_WERROR=ON && cmake --build "$build" -j"$(nproc)"
  rc=$?
  wait "$boot"
  if [ $rc -eq 0 ]; then
    # Wine, not the code under test, now and then loses a child it was starting when the
    # machine is loaded: a test that fails is run once more before the run counts as failed.
    ctest --test-dir "$build" -j"$(nproc)" --output-on-failure --no-tests=error \
      --repeat until-pass:2
    rc=$?
  fi
  wineserver -k || true
  exit $rc' _ "$build"
