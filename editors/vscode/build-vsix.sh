#!/usr/bin/env bash
# Builds the VS Code extension package into a folder of the build, never
# into the source tree:
#   editors/vscode/build-vsix.sh OUT_FOLDER    writes OUT_FOLDER/tavo-VERSION.vsix
# The npm packages (vscode-languageclient, and @vscode/vsce to package) come
# from the committed package-lock.json.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 1 ] || { echo "usage: $0 OUT_FOLDER" >&2; exit 2; }
command -v npm >/dev/null || { echo "npm is not installed (Debian: apt-get install nodejs npm)" >&2; exit 1; }
mkdir -p "$1"
out=$(cd "$1" && pwd)
stage="$out/vscode-extension"
rm -rf "$stage"
mkdir -p "$stage"
cp -r "$here/package.json" "$here/package-lock.json" "$here/extension.js" "$here/debugger.js" "$here/language-configuration.json" \
    "$here/syntaxes" "$here/.vscodeignore" "$stage/"
cp "$here/../../LICENSE" "$stage/LICENSE"
cd "$stage"
# No install scripts: the one native module (keytar, for publishing) is not
# needed to package, and its script would fetch a binary from outside npm.
npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
version=$(node -p 'require("./package.json").version')
npx --no-install vsce package --allow-missing-repository --out "$out/tavo-$version.vsix"
echo "written: $out/tavo-$version.vsix"
