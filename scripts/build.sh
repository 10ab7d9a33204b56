#!/usr/bin/env bash
# Builds tavo and tavo-run, then compiles, assembles and runs an example in
# one step (tavo-run examples/EXAMPLE.TVS, which writes nothing beside it):
#   scripts/build.sh [EXAMPLE]        (default HELLO, from examples/)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
require_packages g++ cmake make pkg-config nasm libunicorn-dev

example=${1:-HELLO}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target tavo tavo-run >/dev/null
echo "Built build/src/tavo and build/runner/tavo-run"

echo "Running examples/$example.TVS in one step: build/runner/tavo-run examples/$example.TVS"
if [ -f "examples/$example.in" ]; then
    build/runner/tavo-run "examples/$example.TVS" < "examples/$example.in"
else
    build/runner/tavo-run "examples/$example.TVS"
fi
