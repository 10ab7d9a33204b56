#!/usr/bin/env bash
# :make in Vim and in Neovim, with the editor files of editors/vim and the
# tavo-run just built, on the names the file-type detection accepts: the
# quickfix list holds each message at its line and column in the file being
# edited, with its type, the source line, caret and fix-it as lines of text
# under it, no entry at line 0, and nothing is written beside the file.
#   vim_make_test.sh TAVO_RUN_BINARY EDITORS_VIM_FOLDER
set -euo pipefail
tavo_run=$1
plugin=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$tavo_run")" "$work/bin/tavo-run"
export PATH="$work/bin:$PATH"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The quickfix list after :make: an entry with a place as
# FILE:LINE:COLUMN:TYPE:TEXT, a line of text as |TEXT; then the names of all
# buffers.
cat > "$work/dump.vim" <<'VIM'
silent make
call writefile(map(getqflist(), {_, e -> e.valid
      \ ? bufname(e.bufnr) . ':' . e.lnum . ':' . e.col . ':' . e.type . ':' . e.text : '|' . e.text})
      \ + ['buffers: ' . join(map(getbufinfo(), 'fnamemodify(v:val.name, ":.")'), ', ')], 'quickfix.txt')
qall!
VIM

# One case: the file to edit (relative to the folder the editor starts in),
# its source text, and the lines expected in quickfix.txt.
check() {
    local editor=$1 file=$2 source=$3 expected=$4
    local dir="$work/$editor"
    rm -rf "$dir"
    mkdir -p "$dir/$(dirname "$file")"
    printf '%b' "$source" > "$dir/$file"
    local start=(vim -N -es)
    [ "$editor" = nvim ] && start=(nvim --headless)
    (cd "$dir" && timeout 60 "${start[@]}" -u NONE -i NONE --cmd "set rtp^=$plugin" --cmd 'filetype plugin on' \
        "$file" -S "$work/dump.vim" >/dev/null 2>&1) || fail "$editor $file: the editor failed"
    local actual
    actual=$(cat "$dir/quickfix.txt" 2>/dev/null || true)
    [ "$actual" = "$expected" ] || fail "$editor $file: quickfix list"$'\n'"expected:"$'\n'"$expected"$'\n'"got:"$'\n'"$actual"
    if grep -q '^[^|][^:]*:0:' "$dir/quickfix.txt" 2>/dev/null; then
        fail "$editor $file: an entry at line 0"
    fi
    local written
    written=$(cd "$dir" && find . -type f ! -name quickfix.txt ! -path "./$file" | sort)
    [ -z "$written" ] || fail "$editor $file: written beside it: $written"
    cmp -s <(printf '%b' "$source") "$dir/$file" || fail "$editor $file: the source was changed"
}

assign_note="TAVO assigns with a single \`=\`: \`x = 1;\`, \`FOR i = 1 TO 9 DO\`, \`CONST c = 1;\` (\`:=\` is read as \`:\` and \`=\`)"
for editor in vim nvim; do
    command -v "$editor" >/dev/null || { fail "$editor is not installed"; continue; }
    check "$editor" hello.tvs 'PROGRAM p;\r\nBEGIN\r\n  x = 1;\r\nEND.\r\n' \
        "hello.tvs:3:3:e:Symbol not defined: 'x' [E266]
|  x = 1;
|  ^
buffers: hello.tvs"
    check "$editor" HELLO.TVS 'PROGRAM p;\r\nBEGIN\r\nEND.\r\n' "buffers: HELLO.TVS"
    check "$editor" "lessons/my first.tvs" 'PROGRAM p;\r\nBEGIN\r\nEND. x\r\n' \
        "lessons/my first.tvs:3:6:e:After END. must not stay anything [E874]
|END. x
|     ^
buffers: lessons/my first.tvs"
    check "$editor" PASCAL.TVS 'PROGRAM p; VAR x: INTEGER;\r\nBEGIN\r\n  x := 1;\r\nEND.\r\n' \
        "PASCAL.TVS:3:5:e:=, +=, -=, *=, /= or %= expected [E247]
|  x := 1;
|    ^~
|    =
PASCAL.TVS:3:5:n:$assign_note
PASCAL.TVS:3:5:n:5 further messages follow from this one
buffers: PASCAL.TVS"
    check "$editor" LOOP.TVS 'PROGRAM p; VAR i, s: INTEGER;\r\nBEGIN\r\n  FOR i = 1 TO 3 DO s += i;\r\n  WRITELN(s);\r\nEND.\r\n' \
        "LOOP.TVS:3:7:w:FOR steps i before the body: the body runs 3 times, with i = 2 to 4 [W1]
|  FOR i = 1 TO 3 DO s += i;
|      ^
LOOP.TVS:3:7:n:TAVO's FOR steps i before every pass, the first one included: for i = 1 to 3 in the body write FOR i = 0 TO 2
buffers: LOOP.TVS"
done

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "ok: :make in vim and nvim"
