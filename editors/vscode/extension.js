// Starts tavo-lsp for the TAVO files of the window: the compiler's messages
// as you type, hover, definitions, references, rename, outline, completion
// and semantic colouring (see docs/editors.md).
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');
const { activateDebugger } = require('./debugger');

let client;

function activate(context) {
  activateDebugger(context); // the `tavo` debugger: tavo-dap (debugger.js)
  const command = vscode.workspace.getConfiguration('tavo').get('server.path') || 'tavo-lsp';
  client = new LanguageClient('tavo', 'TAVO (tavo-lsp)', { command, args: [] }, {
    documentSelector: [{ language: 'tavo' }],
  });
  context.subscriptions.push(client);
  client.start().catch((error) => {
    vscode.window.showErrorMessage(
      `TAVO: could not start ${command} (${error.message}). Install tavo-lsp or set tavo.server.path.`);
  });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
