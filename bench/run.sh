#!/usr/bin/env bash
# The compile-speed benchmark in one command:
#   bench/run.sh [--sizes 1,10,100] [--runs 10] [more options of bench/bench.py]
# As root it installs the Debian packages it needs; otherwise it names the
# missing ones and stops. It builds tavo (Release) in build-bench/, checks
# that the three generated programs agree, then measures and writes
# bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/packages.sh
# libunicorn-dev for tavo-run, which bench/check.sh runs the TAVO program on.
require_packages gcc g++ git cmake make python3 time fpc tcc nasm hyperfine heaptrack valgrind pkg-config \
    libunicorn-dev

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVO_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target tavo tavo-run >/dev/null

bench/check.sh
exec python3 bench/bench.py "$@"
