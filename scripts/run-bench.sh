#!/usr/bin/env bash
# Builds and runs the benchmarks: scripts/run-bench.sh <builddir> [work folder] [runs] [part]
# (a part alone: parser, heal, extract, encrypted, conflict or pass; see bench/README.md)
set -euo pipefail
build=${1:-build}
shift || true
cmake --build "$build" --target archive_bench
"$build/bench/archive_bench" "$@"
