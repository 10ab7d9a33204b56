#!/usr/bin/env bash
# The VS Code extension: its .vsix builds with the documented script (npm
# packages from the committed lock file), holds the extension with its
# language client, and that client's protocol library talks to tavo-lsp.
#   vscode_extension_test.sh SOURCE_FOLDER BUILD_FOLDER TAVO_LSP
set -euo pipefail
source_dir=$1 out=$2/vsix server=$3
here=$(cd "$(dirname "$0")" && pwd)
"$source_dir/editors/vscode/build-vsix.sh" "$out"
version=$(node -p "require('$source_dir/editors/vscode/package.json').version")
/usr/bin/python3 - "$out/tavo-$version.vsix" <<'PY'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
needed = ["extension/package.json", "extension/extension.js", "extension/debugger.js", "extension/language-configuration.json",
          "extension/syntaxes/tavo.tmLanguage.json", "extension/node_modules/vscode-languageclient/node.js"]
missing = [n for n in needed if n not in names]
unwanted = [n for n in names if "/@vscode/vsce/" in n or n.endswith("build-vsix.sh")]
if missing or unwanted:
    sys.exit("FAIL the .vsix lacks %s / holds %s" % (missing, unwanted[:3]))
print("ok   the .vsix holds the extension and its client, not the packaging tools")
PY
NODE_PATH="$out/vscode-extension/node_modules" node "$here/vscode_client_check.js" "$server"
