#!/usr/bin/env bash
# The editor server's benchmark in one command:
#   bench/lsp/run.sh [options of bench/lsp/lsp_bench.py]
# builds tavo-lsp (Release) in build-bench/ and writes its section of
# bench/RESULTS.md. As root it installs the Debian packages it needs;
# otherwise it names the missing ones and stops.
set -euo pipefail
cd "$(dirname "$0")/../.."

. scripts/packages.sh
require_packages g++ cmake make python3 nlohmann-json3-dev

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVO_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target tavo-lsp >/dev/null
exec python3 bench/lsp/lsp_bench.py --server build-bench/lsp/tavo-lsp "$@"
