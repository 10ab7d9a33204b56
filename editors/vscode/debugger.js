// The `tavo` debugger: VS Code starts tavo-dap for it (its name on the PATH,
// or the tavo.debugger.path setting) and talks the Debug Adapter Protocol
// with it. F5 on a .TVS file without a launch.json debugs that file; the
// launch.json snippets and the attributes are in package.json.
const vscode = require('vscode');

// The configuration F5 makes without a launch.json: the active TAVO file.
function defaultConfiguration(document) {
  if (!document || document.languageId !== 'tavo')
    return undefined;
  return { type: 'tavo', request: 'launch', name: 'Debug the TAVO program', program: '${file}' };
}

const configurations = {
  resolveDebugConfiguration(folder, config) {
    if (!config.type && !config.request && !config.name) {
      const made = defaultConfiguration(vscode.window.activeTextEditor && vscode.window.activeTextEditor.document);
      if (!made) {
        vscode.window.showInformationMessage('TAVO: open a .TVS file to debug it, or add a launch configuration.');
        return undefined; // nothing to debug: the launch is dropped
      }
      return made;
    }
    if (!config.program) {
      vscode.window.showErrorMessage('TAVO: the launch configuration needs "program": the .TVS file to debug.');
      return undefined;
    }
    return config;
  },
};

const adapters = {
  createDebugAdapterDescriptor() {
    const command = vscode.workspace.getConfiguration('tavo').get('debugger.path') || 'tavo-dap';
    return new vscode.DebugAdapterExecutable(command, []);
  },
};

function activateDebugger(context) {
  context.subscriptions.push(
    vscode.debug.registerDebugConfigurationProvider('tavo', configurations),
    vscode.debug.registerDebugAdapterDescriptorFactory('tavo', adapters));
}

module.exports = { activateDebugger, defaultConfiguration, configurations, adapters };
