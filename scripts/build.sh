#!/usr/bin/env bash
# Builds everything (tavo, tavo-run, the compressed man pages and whatever
# else `cmake --install` and cpack take), then compiles, assembles and runs
# an example:
#   scripts/build.sh [EXAMPLE]        (default HELLO, from examples/)
# The build folder is build/ (TAVO_BUILD_DIR to change it; jobs as
# CMAKE_BUILD_PARALLEL_LEVEL says, or one per processor); the example's
# files go to its examples/ folder.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
require_packages g++ cmake make pkg-config nasm libunicorn-dev nlohmann-json3-dev

example=${1:-HELLO}
build=${TAVO_BUILD_DIR:-build}
root=$PWD
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
echo "Built $build/src/tavo and $build/runner/tavo-run"
echo "(install them with: cmake --install $build --prefix ~/.local)"

mkdir -p "$build/examples"
cp "examples/$example.TVS" "$build/examples/"
cd "$build/examples"
../src/tavo "$example" >/dev/null || { cat "$example.ERR"; exit 1; }
nasm -f bin -w-label-orphan "$example.NAS" -o "$example.COM"
echo "Compiled examples/$example.TVS; running $build/examples/$example.COM:"
if [ -f "$root/examples/$example.in" ]; then
    ../runner/tavo-run "$example.COM" < "$root/examples/$example.in"
else
    ../runner/tavo-run "$example.COM"
fi
