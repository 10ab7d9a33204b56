#!/usr/bin/env bash
# Checks that the generator writes the same program three times: small
# programs are compiled by tavo + nasm (run by tavo-run), fpc and tcc, run,
# and their outputs compared.
#   bench/check.sh [seeds...]        (default: 1 2 3 4 5)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
tavo=${TAVO:-$root/build-bench/src/tavo}
tavo_run=${TAVO_RUN:-$root/build-bench/runner/tavo-run}
work=$here/work/check
mkdir -p "$work"
seeds=("$@")
((${#seeds[@]})) || seeds=(1 2 3 4 5)
cd "$work"
fail=0
for seed in "${seeds[@]}"; do
    python3 "$here/gen.py" --bytes 30000 --seed "$seed" --pascal-part 40 --out . --name chk 2>/dev/null
    "$tavo" chk >/dev/null || { echo "check: tavo failed on seed $seed" >&2; cat chk.ERR >&2; exit 1; }
    nasm -f bin -w-label-orphan chk.NAS -o chk.COM
    "$tavo_run" chk.COM | tr -d '\r' > tavo.out
    mkdir -p fpc
    fpc -v0 -FUfpc -FE. chk.pas >/dev/null
    ./chk > pas.out
    tcc -run chk.c > c.out
    if cmp -s tavo.out pas.out && cmp -s tavo.out c.out; then
        echo "check: seed $seed: TAVO, Pascal and C print the same $(wc -l < c.out) lines"
    else
        echo "check: seed $seed: the outputs differ (see $work)" >&2
        fail=1
    fi
done
exit $fail
