#!/usr/bin/env bash
# The compile-speed benchmark in one command:
#   bench/run.sh [--sizes 1,10,100] [--runs 10] [more options of bench/bench.py]
# As root it installs the Debian packages it needs; otherwise it names the
# missing ones and stops. It builds tavo (Release) in build-bench/, checks
# that the three generated programs agree, then measures and writes
# bench/RESULTS.md.
set -euo pipefail
cd "$(dirname "$0")/.."

# command -> the Debian package that brings it
tools=(cc:gcc g++:g++ git:git cmake:cmake make:make python3:python3 /usr/bin/time:time fpc:fpc tcc:tcc
       nasm:nasm hyperfine:hyperfine heaptrack:heaptrack valgrind:valgrind pkg-config:pkg-config)
missing=()
for t in "${tools[@]}"; do
    command -v "${t%%:*}" >/dev/null 2>&1 || missing+=("${t#*:}")
done
# For tavo-run, which bench/check.sh runs the TAVO program on.
pkg-config --exists unicorn 2>/dev/null || missing+=(libunicorn-dev)
if ((${#missing[@]})); then
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "Missing Debian packages: ${missing[*]}" >&2
        echo "Install them with: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVO_TESTS=OFF >/dev/null
cmake --build build-bench -j "$(nproc)" --target tavo tavo-run >/dev/null

bench/check.sh
exec python3 bench/bench.py "$@"
