#!/usr/bin/env bash
# :make in Vim and in Neovim, with the editor files of editors/vim and the
# tavo just built, on the names the file-type detection accepts: the
# quickfix list holds each message under the file being edited (never under
# a NAME.TVS that does not exist), and NAME.ERR and NAME.NAS lie beside it.
#   vim_make_test.sh TAVO_BINARY EDITORS_VIM_FOLDER
set -euo pipefail
tavo=$1
plugin=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
ln -s "$(realpath "$tavo")" "$work/bin/tavo"
export PATH="$work/bin:$PATH"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The quickfix list after :make as FILE:LINE:NUMBER:TEXT, then the names of
# all buffers.
cat > "$work/dump.vim" <<'VIM'
silent make
call writefile(map(getqflist(), {_, e -> bufname(e.bufnr) . ':' . e.lnum . ':' . e.nr . ':' . e.text})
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
    local stem=${file%.*}
    for x in ERR NAS; do
        [ -f "$dir/$stem.$x" ] || fail "$editor $file: $stem.$x not beside the file"
    done
    [ -e "$dir/$stem.TVS" ] && [ "$file" != "$stem.TVS" ] && fail "$editor $file: $stem.TVS was created"
    cmp -s <(printf '%b' "$source") "$dir/$file" || fail "$editor $file: the source was changed"
}

for editor in vim nvim; do
    command -v "$editor" >/dev/null || { fail "$editor is not installed"; continue; }
    check "$editor" hello.tvs 'PROGRAM p;\r\nBEGIN\r\n  x = 1;\r\nEND.\r\n' \
        "hello.tvs:3:266:Symbol not defined
hello.tvs:0:-1:tavo: File not compiled!!!
buffers: hello.tvs"
    check "$editor" HELLO.TVS 'PROGRAM p;\r\nBEGIN\r\nEND.\r\n' \
        "HELLO.TVS:0:-1:tavo: Successful compiled!!!
buffers: HELLO.TVS"
    check "$editor" "lessons/my first.tvs" 'PROGRAM p;\r\nBEGIN\r\nEND. x\r\n' \
        "lessons/my first.tvs:3:874:After END. must not stay anything
lessons/my first.tvs:0:-1:tavo: File not compiled!!!
buffers: lessons/my first.tvs"
done

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "ok: :make in vim and nvim"
