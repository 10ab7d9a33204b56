#!/usr/bin/env bash
# Builds everything (tavo, tavo-run, tavo-test, tavo-play, the compressed man pages and whatever
# else `cmake --install` and cpack take), then compiles, assembles and runs
# an example in one step (tavo-run examples/EXAMPLE.TVS, which writes
# nothing beside it):
#   scripts/build.sh [EXAMPLE]        (default HELLO, from examples/)
# The build folder is build/ (TAVO_BUILD_DIR to change it; jobs as
# CMAKE_BUILD_PARALLEL_LEVEL says, or one per processor).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
# libcpp-httplib-dev and libjs-codemirror for tavo-play.
require_packages g++ cmake make pkg-config nasm libunicorn-dev nlohmann-json3-dev libcpp-httplib-dev libjs-codemirror

example=${1:-HELLO}
build=${TAVO_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}" >/dev/null
echo "Built $build/src/tavo, $build/runner/tavo-run, $build/tester/tavo-test and $build/play/tavo-play"
echo "(install them with: cmake --install $build --prefix ~/.local)"

echo "Running examples/$example.TVS in one step: $build/runner/tavo-run examples/$example.TVS"
if [ -f "examples/$example.in" ]; then
    "$build/runner/tavo-run" "examples/$example.TVS" < "examples/$example.in"
else
    "$build/runner/tavo-run" "examples/$example.TVS"
fi
