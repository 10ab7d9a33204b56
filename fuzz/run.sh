#!/usr/bin/env bash
# Builds the fuzz target (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes whole compilations.
#
#   fuzz/run.sh [SECONDS [JOBS]]   fuzz for SECONDS (default 60) with JOBS
#                                  processes (default 1), starting from
#                                  fuzz/corpus; fails on any crash, hang,
#                                  timeout, leak or sanitizer report
#   fuzz/run.sh --merge            minimises the corpus of the last run back
#                                  into fuzz/corpus
#
# The corpus grows in a work folder (TAVO_FUZZ_WORK, default
# /tmp/tavo-fuzz-work), never in fuzz/corpus itself; crashing inputs are kept
# in its artifacts/ folder. The long run before a release:
#   fuzz/run.sh 1800 4 && fuzz/run.sh --merge
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TAVO_FUZZ_BUILD:-build-fuzz}
work=${TAVO_FUZZ_WORK:-/tmp/tavo-fuzz-work}
fuzzer="$build/fuzz/tavo_fuzz"

CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAVO_FUZZ=ON -DTAVO_SANITIZE=ON -DTAVO_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target tavo_fuzz >/dev/null

# Sources up to 16 KiB reach every nesting limit (1001 levels of "(" or BEGIN).
options=(-dict=fuzz/tavo.dict -max_len=16384 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)

if [ "${1:-}" = "--merge" ]; then
    # Keeps one input for each code edge reached (not for each hit count),
    # so the corpus stays a few hundred files; .TVS keeps git from touching
    # their line ends.
    merged=$(mktemp -d)
    "$fuzzer" "${options[@]}" -use_counters=0 -merge=1 "$merged" fuzz/corpus "$work/corpus"
    rm -f fuzz/corpus/*
    for f in "$merged"/*; do cp "$f" "fuzz/corpus/$(basename "$f" .TVS).TVS"; done
    rm -rf "$merged"
    echo "fuzz/corpus: $(ls fuzz/corpus | wc -l) files, $(du -sk fuzz/corpus | cut -f1) KiB"
    exit 0
fi

seconds=${1:-60}
jobs=${2:-1}
mkdir -p "$work/corpus" "$work/artifacts"
cp -n fuzz/corpus/* "$work/corpus/" 2>/dev/null || true
if ((jobs > 1)); then
    options+=(-fork="$jobs" -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)
fi
echo "fuzzing for $seconds s with $jobs job(s); corpus $work/corpus"
"$fuzzer" "${options[@]}" -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" "$work/corpus"
