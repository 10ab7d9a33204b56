#!/usr/bin/env bash
# Builds tavo and tavo-run, then compiles, assembles and runs an example:
#   scripts/build.sh [EXAMPLE]        (default HELLO, from examples/)
# The example's files go to build/examples/.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
require_packages g++ cmake make pkg-config nasm libunicorn-dev

example=${1:-HELLO}
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target tavo tavo-run >/dev/null
echo "Built build/src/tavo and build/runner/tavo-run"

mkdir -p build/examples
cp "examples/$example.TVS" build/examples/
cd build/examples
../src/tavo "$example" >/dev/null || { cat "$example.ERR"; exit 1; }
nasm -f bin -w-label-orphan "$example.NAS" -o "$example.COM"
echo "Compiled examples/$example.TVS; running build/examples/$example.COM:"
if [ -f "../../examples/$example.in" ]; then
    ../runner/tavo-run "$example.COM" < "../../examples/$example.in"
else
    ../runner/tavo-run "$example.COM"
fi
