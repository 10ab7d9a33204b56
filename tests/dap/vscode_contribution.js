// The VS Code extension's `tavo` debugger (editors/vscode): its
// contribution in package.json, debugger.js under a stand-in for VS Code's
// API (no VS Code runs here), and every launch configuration it offers
// (the initial one and each snippet) launched against tavo-dap with
// DebugClient, the way VS Code would send it.
//
//   node vscode_contribution.js EXTENSION_DIR TAVO_DAP PROGRAMS_DIR WORK_DIR
'use strict';
const assert = require('assert');
const fs = require('fs');
const Module = require('module');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const [extensionDir, tavoDap, programsDir, workDir] = process.argv.slice(2);
const manifest = JSON.parse(fs.readFileSync(path.join(extensionDir, 'package.json'), 'utf8'));

// The contribution: the debugger for the language, breakpoints in its files.
const debuggers = manifest.contributes.debuggers;
assert.strictEqual(debuggers.length, 1);
const tavo = debuggers[0];
assert.strictEqual(tavo.type, 'tavo');
assert.deepStrictEqual(tavo.languages, ['tavo']);
assert.deepStrictEqual(manifest.contributes.breakpoints, [{ language: 'tavo' }]);
const attributes = tavo.configurationAttributes.launch.properties;
for (const name of ['program', 'input', 'inputFile', 'stopOnEntry', 'timeLimit', 'console', 'cwd'])
  assert.ok(attributes[name], `the launch attribute ${name}`);
assert.deepStrictEqual(attributes.console.enum, ['internalConsole', 'integratedTerminal', 'externalTerminal']);
assert.ok(manifest.activationEvents.includes('onDebugResolve:tavo'));
assert.strictEqual(manifest.contributes.configuration.properties['tavo.debugger.path'].default, 'tavo-dap');
console.log('ok   package.json contributes the tavo debugger, its breakpoints and launch attributes');

// debugger.js under a stand-in for the few parts of VS Code's API it uses.
const state = { editor: undefined, setting: undefined, messages: [], registered: [] };
const vscode = {
  window: {
    get activeTextEditor() { return state.editor; },
    showInformationMessage: (m) => state.messages.push(m),
    showErrorMessage: (m) => state.messages.push(m),
  },
  workspace: { getConfiguration: () => ({ get: () => state.setting }) },
  debug: {
    registerDebugConfigurationProvider: (type, p) => state.registered.push(['configurations', type, p]),
    registerDebugAdapterDescriptorFactory: (type, f) => state.registered.push(['adapters', type, f]),
  },
  DebugAdapterExecutable: class { constructor(command, args) { this.command = command; this.args = args; } },
};
const load = Module._load;
Module._load = (request, ...rest) => (request === 'vscode' ? vscode : load(request, ...rest));
const tavoDebugger = require(path.join(extensionDir, 'debugger.js'));
Module._load = load;
const context = { subscriptions: [] };
tavoDebugger.activateDebugger(context);
assert.deepStrictEqual(state.registered.map((r) => [r[0], r[1]]), [['configurations', 'tavo'], ['adapters', 'tavo']]);
const provider = tavoDebugger.configurations;
// F5 without a launch.json on a TAVO file debugs that file.
state.editor = { document: { languageId: 'tavo' } };
assert.deepStrictEqual(provider.resolveDebugConfiguration(undefined, {}),
  { type: 'tavo', request: 'launch', name: 'Debug the TAVO program', program: '${file}' });
state.editor = { document: { languageId: 'plaintext' } };
assert.strictEqual(provider.resolveDebugConfiguration(undefined, {}), undefined);
assert.strictEqual(provider.resolveDebugConfiguration(undefined, { type: 'tavo', request: 'launch', name: 'x' }), undefined);
assert.strictEqual(state.messages.length, 2);
assert.deepStrictEqual(tavoDebugger.adapters.createDebugAdapterDescriptor(), new vscode.DebugAdapterExecutable('tavo-dap', []));
state.setting = '/opt/tavo/bin/tavo-dap';
assert.strictEqual(tavoDebugger.adapters.createDebugAdapterDescriptor().command, '/opt/tavo/bin/tavo-dap');
console.log('ok   debugger.js: F5 on a .TVS file, the adapter from tavo.debugger.path');

// Each configuration offered, as VS Code would launch it on READ.TVS.
(async () => {
  fs.mkdirSync(workDir, { recursive: true });
  const read = path.join(workDir, 'READ.TVS');
  fs.copyFileSync(path.join(programsDir, 'READ.TVS'), read);
  const offered = [...tavo.initialConfigurations, ...tavo.configurationSnippets.map((s) => s.body)];
  for (const configuration of offered) {
    const text = JSON.stringify(configuration).replace(/\^\\"\\\\\$\{file\}\\"/g, '${file}').replace(/\$\{file\}/g, read);
    const args = JSON.parse(text);
    const dc = new DebugClient('/usr/bin/env', tavoDap, 'tavo');
    await dc.start();
    let out = '';
    dc.on('output', (e) => { if (e.body.category === 'stdout') out += e.body.output; });
    const exited = dc.waitForEvent('exited');
    await Promise.all([dc.configurationSequence(), dc.launch(args)]);
    assert.strictEqual((await exited).body.exitCode, 0, configuration.name);
    // The input's two lines, then the end of the input reads as 0.
    assert.strictEqual(out, args.input ? '12\r\r\n-5\r\r\n\r\nsum 7\r\n' : '\r\nsum 0\r\n', configuration.name);
    await dc.stop();
  }
  console.log(`ok   the ${offered.length} launch configurations offered debug READ.TVS`);
})().catch((e) => {
  console.error('FAIL ' + (e.stack || e));
  process.exit(1);
});
