#!/usr/bin/env bash
# From a fresh build folder made by scripts/build.sh: the README's first
# program runs as written (installing with cmake --install, then the
# programs from PATH), the installed tree holds what the package promises,
# Vim and Neovim find the editor files there, cpack builds a Debian package
# in which lintian finds no error, and the CI jobs of docs/teaching.md grade
# a sample course with TAVO from it.
#   install_test.sh SOURCE_FOLDER
set -euo pipefail
source_dir=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}
for tool in cpack lintian dpkg-deb nasm; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done

# The suite itself is not installed: leaving it out keeps this build short.
build="$work/build"
cmake -S "$source_dir" -B "$build" -DTAVO_TESTS=OFF >/dev/null
TAVO_BUILD_DIR="$build" CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} \
    "$source_dir/scripts/build.sh" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "scripts/build.sh"; }

# The README's first program, in a folder that looks like the source tree
# (build/ is the folder just built), with a home folder of its own.
awk '/^## A first program/ { section = 1 } section && /^```sh/ { block = 1; next }
     block && /^```/ { exit } block { print }' "$source_dir/README.md" >"$work/first.sh"
grep -q "cmake --install" "$work/first.sh" || fail "README: no first program block with cmake --install"
mkdir "$work/tree" "$work/home"
ln -s "$build" "$work/tree/build"
ln -s "$source_dir/examples" "$work/tree/examples"
output=$(cd "$work/tree" && HOME="$work/home" PATH="/usr/bin:/bin" bash -e "$work/first.sh" 2>&1) ||
    { echo "$output"; fail "README's first program"; }
[[ $output == *"Hello, world!"* ]] || { echo "$output"; fail "README's first program: no Hello, world!"; }
[[ $output == *"$(cat "$source_dir/examples/GUESS.out")"* ]] ||
    { echo "$output"; fail "README's first program: GUESS does not play as in examples/GUESS.out"; }
[[ $output == *$'\n3 passed, 0 failed\n'* ]] ||
    { echo "$output"; fail "README's first program: tavo-test does not pass GUESS's three cases"; }

prefix="$work/home/.local"
for file in bin/tavo bin/tavo-run bin/tavo-test bin/tavo-lsp bin/tavo-dap share/man/man1/tavo.1.gz share/man/man1/tavo-run.1.gz \
    share/man/man1/tavo-test.1.gz share/man/man1/tavo-lsp.1.gz share/man/man1/tavo-dap.1.gz share/doc/tavo/README.md \
    share/doc/tavo/language.md share/doc/tavo/messages.md share/doc/tavo/editors.md share/doc/tavo/teaching.md \
    share/doc/tavo/examples/cases/GUESS/win.in \
    share/doc/tavo/changelog.gz share/doc/tavo/copyright share/doc/tavo/examples/HELLO.TVS \
    share/vim/vimfiles/compiler/tavo.vim share/tavo/editors/vscode/package.json; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
cmp -s "$source_dir/LICENSE" "$prefix/share/doc/tavo/copyright" || fail "copyright is not the LICENSE file"

# The editor files are found where they are installed: by Neovim itself, by
# Vim with the one line that editors/README.md gives.
for file in share/nvim/site/ftdetect/tavo.vim share/nvim/site/compiler/tavo.vim; do
    [ -f "$prefix/$file" ] || fail "not installed: $file"
done
vim_line=$(awk '/^```vim/ { block = 1; next } block && /^```/ { exit } block { print }' "$source_dir/editors/README.md")
[[ $vim_line == "set runtimepath^=~/.local/share/vim/vimfiles" ]] || fail "editors/README.md: its first Vim line is '$vim_line'"
mkdir -p "$work/edit"
printf 'PROGRAM p;\r\nBEGIN\r\nEND.\r\n' >"$work/edit/first.tvs"
printf '%s\nfiletype plugin on\n' "$vim_line" >"$work/home/.vimrc"
probe="call writefile([&filetype, &makeprg], 'seen.txt') | qall!"
(cd "$work/edit" && HOME="$work/home" timeout 60 vim -N -es -i NONE -u "$work/home/.vimrc" first.tvs -c "$probe" </dev/null >/dev/null 2>&1) ||
    fail "vim did not start"
[[ $(head -n 2 "$work/edit/seen.txt" 2>/dev/null | tr '\n' ' ') == "tavo tavo-run --check"* ]] ||
    fail "vim with the README's line does not find the editor files: $(cat "$work/edit/seen.txt" 2>/dev/null)"
rm -f "$work/edit/seen.txt"
(cd "$work/edit" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$work/home" timeout 60 nvim --headless -i NONE \
    first.tvs -c "$probe" </dev/null >/dev/null 2>&1) || fail "nvim did not start"
[[ $(head -n 2 "$work/edit/seen.txt" 2>/dev/null | tr '\n' ' ') == "tavo tavo-run --check"* ]] ||
    fail "nvim does not find the editor files: $(cat "$work/edit/seen.txt" 2>/dev/null)"
gzip -t "$prefix/share/man/man1/tavo.1.gz" || fail "tavo.1.gz is not gzip"

(cd "$build" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/deb/tavo_*.deb)
dpkg-deb -c "$deb" >"$work/contents"
grep -q ' ./usr/share/doc/tavo/copyright$' "$work/contents" || fail "the package has no copyright file"
grep -q ' ./usr/bin/tavo-dap$' "$work/contents" || fail "the package has no tavo-dap"
grep -q ' ./usr/share/man/man1/tavo-dap.1.gz$' "$work/contents" || fail "the package has no tavo-dap.1.gz"
status=0
lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian.log" || true
((status == 0)) || fail "lintian reports errors (status $status)"

# The CI jobs of docs/teaching.md on a sample course, TAVO from this package.
python3 "$source_dir/tests/tester/workflow_test.py" --teaching "$source_dir/docs/teaching.md" \
    --fixtures "$source_dir/tests/tester" --deb "$deb" >"$work/workflow.log" 2>&1 ||
    { cat "$work/workflow.log"; fail "the CI workflow of docs/teaching.md from the package"; }
echo "ok: build, install, first program, package, lintian and the CI workflow from the package"
