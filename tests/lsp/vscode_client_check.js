// The protocol library of the VS Code extension (vscode-jsonrpc and
// vscode-languageserver-protocol, as vscode-languageclient uses them, from
// the extension's package-lock.json) talking to tavo-lsp: initialize with
// VS Code's kind of capabilities, open a broken file, get its diagnostics,
// shut down.
//   node vscode_client_check.js TAVO_LSP   (NODE_PATH: the extension's node_modules)
const { spawn } = require('child_process');
const rpc = require('vscode-jsonrpc/node');
const protocol = require('vscode-languageserver-protocol');

const server = spawn(process.argv[2], ['--stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
const connection = rpc.createMessageConnection(new rpc.StreamMessageReader(server.stdout),
                                               new rpc.StreamMessageWriter(server.stdin));
const uri = 'file:///work/BROKEN.TVS';
const fail = (why) => { console.error('FAIL ' + why); process.exit(1); };
setTimeout(() => fail('no answer within 30 s'), 30000).unref();

connection.onNotification(protocol.PublishDiagnosticsNotification.type, async (params) => {
  const got = params.diagnostics.map((d) => `${d.range.start.line}:${d.range.start.character} ${d.code} ${d.message}`);
  const expected = ["1:6 E266 Symbol not defined: 'y'"];
  if (JSON.stringify(got) !== JSON.stringify(expected))
    fail(`diagnostics ${JSON.stringify(got)}, expected ${JSON.stringify(expected)}`);
  console.log('ok   diagnostics through vscode-jsonrpc');
  await connection.sendRequest(protocol.ShutdownRequest.type);
  connection.sendNotification(protocol.ExitNotification.type);
});
server.on('exit', (status) => {
  if (status !== 0)
    fail('tavo-lsp ended with status ' + status);
  console.log('ok   shutdown and exit: status 0');
  process.exit(0);
});

connection.listen();
(async () => {
  const result = await connection.sendRequest(protocol.InitializeRequest.type, {
    processId: process.pid, rootUri: null, workspaceFolders: null,
    capabilities: { general: { positionEncodings: ['utf-16'] },
                    textDocument: { synchronization: { didSave: true }, publishDiagnostics: { relatedInformation: true },
                                    rename: { prepareSupport: true } } },
  });
  if (result.capabilities.textDocumentSync.change !== protocol.TextDocumentSyncKind.Incremental)
    fail('no incremental sync: ' + JSON.stringify(result.capabilities));
  console.log('ok   initialize: ' + result.serverInfo.name + ' ' + result.serverInfo.version);
  connection.sendNotification(protocol.InitializedNotification.type, {});
  connection.sendNotification(protocol.DidOpenTextDocumentNotification.type, {
    textDocument: { uri, languageId: 'tavo', version: 1, text: 'PROGRAM p;\r\nBEGIN y = 1; END.\r\n' },
  });
})().catch((error) => fail(String(error)));
