#!/usr/bin/env bash
# Installs what the tests need, builds everything and runs every test: in a
# release build, again in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, and then a short fuzz run (TAVO_FUZZ_SECONDS,
# default 60; 0 skips it) of whole compilations with libFuzzer.
# As root, missing Debian packages are installed with apt-get; otherwise the
# script names them and stops.
set -euo pipefail
cd "$(dirname "$0")/.."

# The last line of the output says what passed, or where it failed.
summary=""
step="installing what the tests need"
started=$SECONDS
ctest_log=$(mktemp)
finish() {
    local status=$? took=$((SECONDS - started))
    rm -f "$ctest_log"
    if ((status == 0)); then
        echo "scripts/test.sh: passed:$summary; in $((took / 60)) min $((took % 60)) s"
    else
        echo "scripts/test.sh: FAILED while $step (status $status)${summary:+; passed before:$summary}"
    fi
}
trap finish EXIT
passed() { summary="$summary${summary:+;} $1"; }
# Runs ctest, and names the count of its tests as passed.
run_ctest() {
    local what=$1
    shift
    ctest "$@" | tee "$ctest_log"
    passed "$what ($(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$ctest_log" | tail -n 1) tests)"
}

. scripts/packages.sh
require_packages g++ cmake make pkg-config nasm googletest libgtest-dev libunicorn-dev clang libclang-rt-dev clang-format lintian vim neovim \
    nlohmann-json3-dev python3 nodejs vim-ale tmux dosbox \
    libboost-dev libcpp-httplib-dev libjs-codemirror chromium chromium-driver python3-selenium wrk \
    nginx openssl systemd
# The VS Code extension is packaged with npm; a Node.js from elsewhere may
# bring its own npm (and then conflict with Debian's package of it).
command -v npm >/dev/null || require_packages npm

# One style for the tree (.clang-format): a file that differs fails the run.
step="checking the style (clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
passed "style"

jobs=$(nproc 2>/dev/null || echo 2)
build=${TAVO_BUILD_DIR:-build}
step="building the release build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVO_WERROR=ON
cmake --build "$build" -j "$jobs"
step="testing the release build"
run_ctest "release" --test-dir "$build" --output-on-failure -j "$jobs"

# The whole suite again with the sanitizers: any report fails its test.
# Warnings are held to the release build: the sanitizers' instrumentation
# makes GCC warn falsely (maybe-uninitialized inside std::regex).
step="building with the sanitizers"
cmake -S . -B "$build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVO_SANITIZE=ON -DTAVO_WERROR=OFF
cmake --build "$build-asan" -j "$jobs"
step="testing with the sanitizers"
run_ctest "sanitizers" --test-dir "$build-asan" --output-on-failure -j "$jobs"

# A short fuzz run from the committed corpus, in a fresh work folder.
seconds=${TAVO_FUZZ_SECONDS:-60}
if ((seconds > 0)); then
    work=$(mktemp -d)
    step="fuzzing"
    TAVO_FUZZ_BUILD="$build-fuzz" TAVO_FUZZ_WORK="$work" ./fuzz/run.sh "$seconds" 1
    rm -rf "$work"
    passed "fuzz ($seconds s)"
fi
