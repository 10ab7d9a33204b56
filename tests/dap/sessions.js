// tavo-dap driven by the official DAP client library (DebugClient from
// @vscode/debugadapter-testsupport, from the committed lock file): a table
// of sessions, each a short debugging story with the answers written from
// the language's rules and the programs in programs/.
//
//   node sessions.js TAVO_DAP PROGRAMS_DIR WORK_DIR SESSION
//
// NODE_PATH names the node_modules folder of the installed lock file.
'use strict';
const assert = require('assert');
const cp = require('child_process');
const fs = require('fs');
const path = require('path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const [tavoDap, programsDir, workDir, sessionName] = process.argv.slice(2);
const tavoRun = process.env.TAVO_RUN; // for the .COM programs

// The fixture, copied into the work folder (the adapter reads nothing else).
function program(name) {
  fs.mkdirSync(workDir, { recursive: true });
  const to = path.join(workDir, name);
  fs.copyFileSync(path.join(programsDir, name), to);
  return to;
}

// A client on a new tavo-dap over standard input and output; every output
// event is kept.
async function client(port) {
  const dc = new DebugClient('/usr/bin/env', tavoDap, 'tavo', {}, true);
  dc.defaultTimeout = 10000;
  await dc.start(port);
  dc.outputs = [];
  dc.on('output', (e) => dc.outputs.push(e.body));
  // Stops are queued from the start: one may come before a test waits.
  dc.stops = [];
  dc.stopWaiters = [];
  dc.on('stopped', (e) => (dc.stopWaiters.length > 0 ? dc.stopWaiters.shift()(e) : dc.stops.push(e)));
  dc.exited = dc.waitForEvent('exited', 60000).catch(() => null);
  return dc;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function output(dc, category) {
  return dc.outputs.filter((o) => o.category === category).map((o) => o.output).join('');
}

// initialize, launch, the breakpoints (in the program, or in `source`) once
// initialized, configurationDone.
async function launch(dc, args, breakpoints = [], extra = async () => {}, source = args.program) {
  let answer;
  await Promise.all([
    dc.waitForEvent('initialized').then(async () => {
      if (breakpoints.length > 0)
        answer = await dc.setBreakpointsRequest({ source: { path: source }, breakpoints });
      await extra();
      return dc.configurationDoneRequest();
    }),
    dc.launch(args),
  ]);
  return answer;
}

// The next stop: its event and its frames as "name:line".
function nextStop(dc) {
  if (dc.stops.length > 0)
    return Promise.resolve(dc.stops.shift());
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no stop within 10 s')), 10000);
    dc.stopWaiters.push((e) => {
      clearTimeout(timer);
      resolve(e);
    });
  });
}

async function stop(dc, reason) {
  const event = await nextStop(dc);
  if (reason !== undefined)
    assert.strictEqual(event.body.reason, reason, 'the reason of the stop');
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  return { event, frames: trace.body.stackFrames, names: trace.body.stackFrames.map((f) => `${f.name}:${f.line}`) };
}

// Each scope's variables as { name: value }.
async function scopes(dc, frameId, format) {
  const found = {};
  for (const s of (await dc.scopesRequest({ frameId })).body.scopes) {
    const vars = await dc.variablesRequest({ variablesReference: s.variablesReference, format });
    found[s.name] = Object.fromEntries(vars.body.variables.map((v) => [v.name, v.value]));
    found[s.name + ' variables'] = vars.body.variables;
  }
  return found;
}

async function ends(dc, exitCode) {
  const exited = await dc.exited;
  assert.ok(exited, 'the program ended');
  assert.strictEqual(exited.body.exitCode, exitCode, 'the exit status');
}

function expectFailure(promise, pattern) {
  return promise.then(
    () => assert.fail(`answered without error, expected ${pattern}`),
    (e) => assert.match(e.message, pattern));
}

// An editor's terminal for integratedTerminal sessions: a tmux server of
// its own (so that nothing else's sessions meet it) that runs the bridge the
// adapter asks for with runInTerminal. kill() ends it.
function editorTerminal() {
  const name = 'tavo-dap-test-' + process.pid;
  const tmux = (...args) => cp.execFileSync('tmux', ['-L', name, ...args], { encoding: 'utf8' });
  const screen = () => tmux('capture-pane', '-p', '-t', name);
  const until = async (pattern, what) => {
    for (let i = 0; i < 100; ++i) {
      if (pattern.test(screen()))
        return;
      await sleep(100);
    }
    assert.fail(`the terminal never showed ${what}:\n${screen()}`);
  };
  const quote = (a) => `'${a.replace(/'/g, "'\\''")}'`;
  const run = async (args, afterLaunch) => {
    const dc = await client();
    // DebugClient answers no requests of the adapter's: this one does.
    const dispatch = dc.dispatch.bind(dc);
    dc.dispatch = (body) => {
      const m = JSON.parse(body);
      if (m.type !== 'request')
        return dispatch(body);
      assert.strictEqual(m.command, 'runInTerminal');
      assert.strictEqual(m.arguments.kind, 'integrated');
      // The shell outlives a Ctrl+C to say how the bridge ended.
      tmux('new-session', '-d', '-s', name, '-x', '90', '-y', '30',
        `trap '' INT; ${m.arguments.args.map(quote).join(' ')}; echo "bridge ended: $?"; sleep 60`);
      const answer = JSON.stringify({ type: 'response', seq: 0, request_seq: m.seq, command: m.command, success: true, body: {} });
      dc._adapterProcess.stdin.write(`Content-Length: ${Buffer.byteLength(answer)}\r\n\r\n${answer}`);
    };
    await dc.initializeRequest({ adapterID: 'tavo', linesStartAt1: true, columnsStartAt1: true, supportsRunInTerminalRequest: true });
    dc._supportsConfigurationDoneRequest = true;
    await Promise.all([
      dc.waitForEvent('initialized').then(() => afterLaunch.setup(dc)).then(() => dc.configurationDoneRequest()),
      dc.launchRequest(args),
    ]);
    return dc;
  };
  const kill = () => {
    try {
      tmux('kill-server');
    } catch (e) {
      // gone already
    }
  };
  return { name, tmux, screen, until, run, kill };
}

const sessions = {
  // A breakpoint in a loop: the values at each pass, the constants, then
  // the end with the program's output.
  async breakpoint() {
    const dc = await client();
    const loop = program('LOOP.TVS');
    const answer = await launch(dc, { program: loop }, [{ line: 8 }]);
    assert.deepStrictEqual(answer.body.breakpoints.map((b) => [b.verified, b.line]), [[true, 8]]);
    let s = await stop(dc, 'breakpoint');
    assert.deepStrictEqual(s.names, ['sums:8']);
    assert.strictEqual(s.frames[0].source.path, loop);
    let v = await scopes(dc, s.frames[0].id);
    assert.deepStrictEqual(v.Globals, { i: '1', total: '0' });
    assert.deepStrictEqual(v.Constants, { limit: '5' });
    assert.strictEqual(v.Registers.ESP, '65532');
    await dc.continueRequest({ threadId: 1 });
    s = await stop(dc, 'breakpoint');
    v = await scopes(dc, s.frames[0].id, { hex: true });
    assert.deepStrictEqual(v.Globals, { i: '0x00000002', total: '0x00000001' });
    await dc.setBreakpointsRequest({ source: { path: loop }, breakpoints: [] });
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    assert.strictEqual(output(dc, 'stdout'), 'total = 15\r\n');
    await dc.stop();
  },

  // Lines without code: moved to the next line that has code (the last one
  // for lines beyond it), reported at the line they went to.
  async moved_breakpoints() {
    const dc = await client();
    const loop = program('LOOP.TVS');
    const answer = await launch(dc, { program: loop }, [{ line: 2 }, { line: 4 }, { line: 9 }, { line: 40 }]);
    assert.deepStrictEqual(answer.body.breakpoints.map((b) => [b.verified, b.line]), [[true, 6], [true, 6], [true, 9], [true, 10]]);
    const places = await dc.customRequest('breakpointLocations', { source: { path: loop }, line: 1, endLine: 10 });
    assert.deepStrictEqual(places.body.breakpoints.map((b) => b.line), [6, 7, 8, 9, 10]);
    const other = await dc.setBreakpointsRequest({ source: { path: path.join(workDir, 'OTHER.TVS') }, breakpoints: [{ line: 3 }] });
    assert.strictEqual(other.body.breakpoints[0].verified, false);
    assert.match(other.body.breakpoints[0].message, /not the program being debugged/);
    assert.deepStrictEqual((await stop(dc, 'breakpoint')).names, ['sums:6']);
    await dc.continueRequest({ threadId: 1 });
    assert.deepStrictEqual((await stop(dc, 'breakpoint')).names, ['sums:9']);
    await dc.continueRequest({ threadId: 1 });
    assert.deepStrictEqual((await stop(dc, 'breakpoint')).names, ['sums:10']);
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    await dc.stop();
  },

  // A condition in the language's own comparison stops at the one pass it
  // holds for; one written with = is refused with the reason.
  async condition() {
    const dc = await client();
    const loop = program('LOOP.TVS');
    const answer = await launch(dc, { program: loop }, [{ line: 8, condition: 'i == 3' }, { line: 9, condition: 'total = 15' }]);
    assert.strictEqual(answer.body.breakpoints[0].verified, true);
    assert.strictEqual(answer.body.breakpoints[1].verified, false);
    assert.match(answer.body.breakpoints[1].message, /==/);
    const s = await stop(dc, 'breakpoint');
    assert.deepStrictEqual((await scopes(dc, s.frames[0].id)).Globals, { i: '3', total: '3' });
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    await dc.stop();
  },

  // A hit count: the fourth pass.
  async hit_count() {
    const dc = await client();
    await launch(dc, { program: program('LOOP.TVS') }, [{ line: 8, hitCondition: '4' }]);
    const s = await stop(dc, 'breakpoint');
    assert.deepStrictEqual((await scopes(dc, s.frames[0].id)).Globals, { i: '4', total: '6' });
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    await dc.stop();
  },

  // A logpoint writes its message with the values and never stops.
  async logpoint() {
    const dc = await client();
    await launch(dc, { program: program('LOOP.TVS') }, [{ line: 8, logMessage: 'pass {i}: total {total * 10}' }]);
    await ends(dc, 0);
    assert.strictEqual(output(dc, 'console'),
      'pass 1: total 0\npass 2: total 10\npass 3: total 30\npass 4: total 60\npass 5: total 100\n');
    assert.strictEqual(output(dc, 'stdout'), 'total = 15\r\n');
    await dc.stop();
  },

  // next, stepIn and stepOut through a recursive procedure, with the stack
  // of calls (and the line each was called from) at every stop.
  async recursion_steps() {
    const dc = await client();
    await launch(dc, { program: program('RECURSE.TVS') }, [{ line: 10 }]);
    assert.deepStrictEqual((await stop(dc, 'breakpoint')).names, ['recurse:10']);
    const steps = [
      ['stepIn', ['down:5', 'recurse:10']],
      ['next', ['down:6', 'recurse:10']],
      ['stepIn', ['down:5', 'down:6', 'recurse:10']],
      ['next', ['down:6', 'down:6', 'recurse:10']],
      ['stepIn', ['down:5', 'down:6', 'down:6', 'recurse:10']],
      ['stepOut', ['down:6', 'down:6', 'recurse:10']],
      ['stepOut', ['down:6', 'recurse:10']],
      ['next', ['down:7', 'recurse:10']],
      ['next', ['down:8', 'recurse:10']],
      // The call is the last of line 10: it returns to the start of line 11.
      ['next', ['recurse:11']],
    ];
    for (const [request, expected] of steps) {
      await dc[request + 'Request']({ threadId: 1 });
      const s = await stop(dc, 'step');
      assert.deepStrictEqual(s.names, expected, `after ${request}`);
      if (expected[0] === 'down:7') {
        // The innermost calls have added their depth: 3 twice.
        assert.deepStrictEqual((await scopes(dc, s.frames[0].id)).Globals, { depth: '3', total: '6' });
      }
    }
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    assert.strictEqual(output(dc, 'stdout'), '9\r\n');
    await dc.stop();
  },

  // A procedure's name as a function breakpoint stops at each call.
  async function_breakpoint() {
    const dc = await client();
    let answer;
    await launch(dc, { program: program('RECURSE.TVS') }, [], async () => {
      answer = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'DOWN' }, { name: 'up' }] });
    });
    assert.deepStrictEqual(answer.body.breakpoints.map((b) => [b.verified, b.line]), [[true, 5], [false, undefined]]);
    for (const depth of ['0', '1', '2']) {
      const s = await stop(dc, 'function breakpoint');
      assert.strictEqual(s.names[0], 'down:5');
      assert.strictEqual((await scopes(dc, s.frames[0].id)).Globals.depth, depth);
      await dc.continueRequest({ threadId: 1 });
    }
    await ends(dc, 0);
    await dc.stop();
  },

  // A procedure's frame: its own variables as Locals, the globals beside
  // them, its constant hiding the global one of the same name; the main
  // program's frame has no Locals. Names resolve as in the source.
  async locals() {
    const dc = await client();
    await launch(dc, { program: program('SCOPED.TVS') }, [{ line: 9 }]);
    const s = await stop(dc, 'breakpoint');
    assert.deepStrictEqual(s.names, ['grow:9', 'scoped:14']);
    const inside = await scopes(dc, s.frames[0].id);
    assert.deepStrictEqual(Object.keys(inside).filter((k) => !k.endsWith(' variables')),
      ['Locals', 'Globals', 'Constants', 'Registers']);
    assert.deepStrictEqual(inside.Locals, { n: '13' });
    assert.deepStrictEqual(inside.Globals, { n: '1', total: '10' });
    assert.deepStrictEqual(inside.Constants, { step: '3' });
    assert.deepStrictEqual(Object.keys(inside.Registers),
      ['EAX', 'EBX', 'ECX', 'EDX', 'ESI', 'EDI', 'EBP', 'ESP', 'IP', 'FLAGS']);
    const local = inside['Locals variables'][0].evaluateName;
    const evaluate = async (expression, frameId) => (await dc.evaluateRequest({ expression, frameId, context: 'watch' })).body.result;
    assert.strictEqual(await evaluate('n * 100 + step', s.frames[0].id), '1303');
    assert.strictEqual(await evaluate(local, s.frames[1].id), '13');
    const outside = await scopes(dc, s.frames[1].id);
    assert.deepStrictEqual(Object.keys(outside).filter((k) => !k.endsWith(' variables')), ['Globals', 'Constants', 'Registers']);
    assert.deepStrictEqual(outside.Constants, { step: '10' });
    assert.strictEqual(await evaluate('n * 100 + step', s.frames[1].id), '110');
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    assert.strictEqual(output(dc, 'stdout'), '1 26\r\n');
    await dc.stop();
  },

  async stop_on_entry() {
    const dc = await client();
    await launch(dc, { program: program('LOOP.TVS'), stopOnEntry: true });
    assert.deepStrictEqual((await stop(dc, 'entry')).names, ['sums:6']);
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    await dc.stop();
  },

  // Pause stops an endless loop at its line, more than once.
  async pause() {
    const dc = await client();
    await launch(dc, { program: program('ENDLESS.TVS') });
    let last = 0;
    for (let round = 0; round < 2; ++round) {
      await new Promise((resolve) => setTimeout(resolve, 200));
      await dc.pauseRequest({ threadId: 1 });
      const s = await stop(dc, 'pause');
      assert.match(s.names[0], /^spin:[45]$/);
      const n = Number((await scopes(dc, s.frames[0].id)).Globals.n);
      assert.ok(n > last, `n grows while it runs: ${n} after ${last}`);
      last = n;
      await dc.continueRequest({ threadId: 1 });
    }
    const terminated = dc.waitForEvent('terminated');
    await dc.terminateRequest({});
    await terminated;
    await dc.stop();
  },

  // setVariable changes what the program prints; a constant stays.
  async set_variable() {
    const dc = await client();
    await launch(dc, { program: program('LOOP.TVS') }, [{ line: 9 }]);
    const s = await stop(dc, 'breakpoint');
    const found = (await dc.scopesRequest({ frameId: s.frames[0].id })).body.scopes;
    const globals = found.find((x) => x.name === 'Globals').variablesReference;
    const constants = found.find((x) => x.name === 'Constants').variablesReference;
    const set = await dc.setVariableRequest({ variablesReference: globals, name: 'TOTAL', value: 'total * 2 + limit' });
    assert.strictEqual(set.body.value, '35');
    await expectFailure(dc.setVariableRequest({ variablesReference: constants, name: 'limit', value: '1' }), /constant/);
    await expectFailure(dc.setVariableRequest({ variablesReference: globals, name: 'total', value: '1 +' }), /missing/);
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    assert.strictEqual(output(dc, 'stdout'), 'total = 35\r\n');
    await dc.stop();
  },

  // evaluate computes with the program's arithmetic: 32-bit wrap, division
  // toward zero, the remainder's sign, and errors for what the runtime's
  // division refuses.
  async evaluate() {
    const dc = await client();
    await launch(dc, { program: program('LOOP.TVS') }, [{ line: 9 }]);
    const s = await stop(dc, 'breakpoint');
    const frameId = s.frames[0].id;
    const cases = [
      ['total', '15'], ['TOTAL * 2 + limit', '35'], ['2147483647 + 1', '-2147483648'], ['65536 * 65536', '0'],
      ['-(-2147483647 - 1)', '-2147483648'], ['-7 / 2', '-3'], ['7 / -2', '-3'], ['-7 % 2', '-1'], ['7 % -2', '1'],
      ['100 / 10 / 5', '2'], ['-i * 2', '-10'], ['i == 5', 'TRUE'], ['total < 10', 'FALSE'], ['TRUE + FALSE', '1'],
    ];
    for (const [expression, result] of cases) {
      const answer = await dc.evaluateRequest({ expression, frameId, context: 'watch' });
      assert.strictEqual(answer.body.result, result, expression);
    }
    const hex = await dc.evaluateRequest({ expression: 'total', frameId, context: 'hover', format: { hex: true } });
    assert.strictEqual(hex.body.result, '0x0000000F');
    assert.match(hex.body.memoryReference, /^0x[0-9A-F]{4}$/);
    const errors = [
      ['total / (i - i)', /division by zero/], ['(-2147483647 - 1) / -1', /Divide overflow/], ['total % 0', /division by zero/],
      ['WRITELN', /keyword/], ['nothing', /no variable or constant is named nothing/], ['i <> 3', /!=/],
      ['2147483648', /too large/], ['(1 + 2', /\)/],
    ];
    for (const [expression, pattern] of errors)
      await expectFailure(dc.evaluateRequest({ expression, frameId, context: 'repl' }), pattern);
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    await dc.stop();
  },

  // A division by zero stops at its line as an exception; going on ends
  // the program with DOS's words and the place, as tavo-run says it.
  async divide_overflow() {
    const dc = await client();
    const divide = program('DIVIDE.TVS');
    await launch(dc, { program: divide }, [], () => dc.setExceptionBreakpointsRequest({ filters: ['divide'] }));
    const s = await stop(dc, 'exception');
    assert.match(s.event.body.description, /Divide overflow/);
    const line = s.frames.find((f) => f.source && f.source.path === divide);
    assert.strictEqual(line.line, 5);
    assert.strictEqual(s.frames[0].name, 'IDIV EBX'); // the NAS line that divided, above the source line
    assert.deepStrictEqual((await scopes(dc, line.id)).Globals, { a: '7', b: '0' });
    const info = await dc.exceptionInfoRequest({ threadId: 1 });
    assert.strictEqual(info.body.exceptionId, 'divide');
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 4);
    // After the compiler's warning that b is never given a value.
    assert.match(output(dc, 'stderr'), new RegExp(`\\nDivide overflow\\n${divide}:5:13: runtime error: division by zero`));
    await dc.stop();
    // Without the filter the program just ends so.
    const plain = await client();
    await launch(plain, { program: divide }, [], () => plain.setExceptionBreakpointsRequest({ filters: [] }));
    await ends(plain, 4);
    await plain.stop();
  },

  // Steps by instruction go one NAS line at a time, into the runtime's
  // _add_, and the registers follow what each line does.
  async instruction_steps() {
    const dc = await client();
    const add = program('ADD.TVS');
    await launch(dc, { program: add }, [{ line: 5 }]);
    let s = await stop(dc, 'breakpoint');
    assert.deepStrictEqual(s.names, ['adding:5']);
    const steps = [
      ['PUSH DWORD 2', { ESP: '65528' }],
      ['CALL _add_', { ESP: '65524' }],
      ['POP CX', { ESP: '65522' }],
      ['POP EBX', { ESP: '65524' }],
      ['POP EAX', { EBX: '2', ESP: '65528' }],
      ['ADD EAX,EBX', { EAX: '5', ESP: '65532' }],
      ['PUSH EAX', { EAX: '7' }],
      ['PUSH CX', { ESP: '65528' }],
      ['RETN', {}],
      ['POP DWORD [_label1_]', { ESP: '65528' }],
    ];
    for (const [text, registers] of steps) {
      await dc.stepInRequest({ threadId: 1, granularity: 'instruction' });
      s = await stop(dc, 'step');
      assert.strictEqual(s.frames[0].name, text);
      assert.strictEqual(s.frames[0].source.name, 'ADD.NAS');
      const nas = (await dc.sourceRequest({ sourceReference: s.frames[0].source.sourceReference, source: s.frames[0].source })).body.content;
      assert.strictEqual(nas.split(/\r?\n/)[s.frames[0].line - 1].trim(), text, 'the frame stands at its NAS line');
      assert.strictEqual(s.frames[1].line, 5); // and the source line below it
      const v = await scopes(dc, s.frames[0].id);
      for (const [name, value] of Object.entries(registers))
        assert.strictEqual(v.Registers[name], value, `${name} at ${text}`);
    }
    // A step by line from there goes on to the next line.
    await dc.nextRequest({ threadId: 1 });
    assert.deepStrictEqual((await stop(dc, 'step')).names, ['adding:6']);
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    assert.strictEqual(output(dc, 'stdout'), '7\r\n');
    await dc.stop();
  },

  // The NAS lines around IP with their addresses and source lines, the
  // NAS text as a source, and a variable's cell read by its reference.
  async machine_level() {
    const dc = await client();
    const add = program('ADD.TVS');
    await launch(dc, { program: add }, [{ line: 5 }]);
    const s = await stop(dc, 'breakpoint');
    const ip = s.frames[0].instructionPointerReference;
    const lines = (await dc.disassembleRequest({ memoryReference: ip, instructionOffset: -2, instructionCount: 5 })).body.instructions;
    assert.deepStrictEqual(lines.map((i) => [i.instruction, i.line]),
      [['PUSH DWORD 5', 4], ['POP DWORD [_label0_]', 4], ['PUSH DWORD [_label0_]', 5], ['PUSH DWORD 2', 5], ['CALL _add_', 5]]);
    assert.strictEqual(lines[2].address, ip);
    assert.strictEqual(lines[0].symbol, '_ENTRY_');
    assert.strictEqual(lines[0].location.path, add);
    assert.strictEqual(lines[3].instructionBytes, '66 6A 02');
    const sources = (await dc.customRequest('loadedSources', {})).body.sources;
    const nas = sources.find((x) => x.name === 'ADD.NAS');
    const text = (await dc.sourceRequest({ sourceReference: nas.sourceReference, source: nas })).body.content;
    assert.match(text, /^BITS 16\r\nORG 100H\r\n/);
    const v = await scopes(dc, s.frames[0].id);
    const x = v['Globals variables'].find((g) => g.name === 'x');
    const memory = await dc.customRequest('readMemory', { memoryReference: x.memoryReference, count: 4 });
    assert.strictEqual(Buffer.from(memory.body.data, 'base64').toString('hex'), '05000000');
    // An instruction breakpoint on the CALL.
    const call = lines[4].address;
    const answer = await dc.customRequest('setInstructionBreakpoints', { breakpoints: [{ instructionReference: call }] });
    assert.strictEqual(answer.body.breakpoints[0].verified, true);
    await dc.continueRequest({ threadId: 1 });
    const at = await stop(dc, 'instruction breakpoint');
    assert.strictEqual(at.frames[0].instructionPointerReference, call);
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    await dc.stop();
  },

  // A disconnect while the program runs ends it and the adapter: no
  // process is left.
  async disconnect_mid_run() {
    const dc = await client();
    await launch(dc, { program: program('ENDLESS.TVS') });
    await new Promise((resolve) => setTimeout(resolve, 200));
    const adapter = dc._adapterProcess;
    const gone = new Promise((resolve) => adapter.once('exit', resolve));
    await dc.disconnectRequest({ terminateDebuggee: true });
    const timer = new Promise((_, reject) => setTimeout(() => reject(new Error('tavo-dap still runs after disconnect')), 3000));
    await Promise.race([gone, timer]);
    assert.throws(() => process.kill(adapter.pid, 0), /ESRCH/);
  },

  // A program with errors: the launch fails and the messages come in the
  // FILE:LINE:COL form.
  async not_compiled() {
    const dc = await client();
    const broken = program('BROKEN.TVS');
    await dc.initializeRequest();
    // One mistake, one error: at the end of the statement that lacks its
    // `;`, with the fix-it under the caret, as tavo-run shows it.
    await expectFailure(dc.launchRequest({ program: broken }), /BROKEN\.TVS does not compile \(1 error\)/);
    assert.ok(output(dc, 'stderr').startsWith(`${broken}:4:8: error: ; expected [E236]\n  x = 1\n       ^\n       ;\n`), output(dc, 'stderr'));
    await expectFailure(dc.launchRequest({ program: path.join(workDir, 'MISSING.TVS') }), /cannot open/);
    await dc.stop();
  },

  // The program's input from the launch: DOS echoes each line read and a
  // CR, then the program writes its line end (docs/language.md).
  async input() {
    const dc = await client();
    const read = program('READ.TVS');
    await launch(dc, { program: read, input: '3\n4\n0\n' });
    await ends(dc, 0);
    assert.strictEqual(output(dc, 'stdout'), '3\r\r\n4\r\r\n0\r\r\nsum 7\r\n');
    await dc.stop();
    fs.writeFileSync(path.join(workDir, 'numbers.txt'), '10\r\n-2\r\n0\r\n');
    const again = await client();
    await launch(again, { program: read, inputFile: 'numbers.txt', cwd: workDir });
    await ends(again, 0);
    assert.strictEqual(output(again, 'stdout'), '10\r\r\n-2\r\r\n0\r\r\nsum 8\r\n');
    await again.stop();
    const both = await client();
    await both.initializeRequest();
    await expectFailure(both.launchRequest({ program: read, input: '1', inputFile: 'x' }), /not both/);
    await both.stop();
  },

  // The time limit stops an endless loop at its line as an exception;
  // going on ends the program with tavo-run's status for a limit.
  async time_limit() {
    const dc = await client();
    const endless = program('ENDLESS.TVS');
    await launch(dc, { program: endless, timeLimit: 0.3 }, [], () => dc.setExceptionBreakpointsRequest({ filters: ['timeLimit'] }));
    const s = await stop(dc, 'exception');
    assert.match(s.event.body.description, /time limit of 0\.3 s reached/);
    assert.ok(s.frames.some((f) => f.source && f.source.path === endless && (f.line === 4 || f.line === 5)), s.names.join(' '));
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 6);
    assert.match(output(dc, 'stderr'), new RegExp(`${endless}:[45]:\\d+: runtime error: stopped after 0.3 s \\(the time limit\\) at line [45]`));
    await dc.stop();
  },

  // Breakpoints set while the program runs take effect at once.
  async breakpoint_while_running() {
    const dc = await client();
    const endless = program('ENDLESS.TVS');
    await launch(dc, { program: endless });
    await sleep(100);
    const answer = await dc.setBreakpointsRequest({ source: { path: endless }, breakpoints: [{ line: 5, condition: 'n > 1000' }] });
    assert.strictEqual(answer.body.breakpoints[0].verified, true);
    const s = await stop(dc, 'breakpoint');
    assert.deepStrictEqual(s.names, ['spin:5']);
    assert.ok(Number((await scopes(dc, s.frames[0].id)).Globals.n) > 1000);
    await dc.disconnectRequest({});
  },

  // restart compiles the source again: a change made meanwhile counts.
  async restart() {
    const dc = await client();
    const loop = program('LOOP.TVS');
    await launch(dc, { program: loop }, [{ line: 9 }]);
    let s = await stop(dc, 'breakpoint');
    assert.strictEqual((await scopes(dc, s.frames[0].id)).Globals.total, '15');
    fs.writeFileSync(loop, fs.readFileSync(loop, 'latin1').replace('limit = 5', 'limit = 2'), 'latin1');
    await dc.restartRequest({});
    s = await stop(dc, 'breakpoint');
    assert.deepStrictEqual(s.names, ['sums:9']);
    assert.strictEqual((await scopes(dc, s.frames[0].id)).Globals.total, '3');
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    // The first run stopped before its WRITELN: only the second one prints.
    assert.strictEqual(output(dc, 'stdout'), 'total = 3\r\n');
    await dc.stop();
  },

  // --port: the protocol over TCP on 127.0.0.1, two sessions at once.
  async port() {
    const server = cp.spawn(tavoDap, ['--port', '0']);
    try {
      const port = await new Promise((resolve, reject) => {
        let text = '';
        server.stderr.on('data', (d) => {
          text += d;
          const m = text.match(/listening on 127\.0\.0\.1:(\d+)/);
          if (m)
            resolve(Number(m[1]));
        });
        server.on('exit', () => reject(new Error('tavo-dap --port ended: ' + text)));
      });
      const loop = program('LOOP.TVS'), recurse = program('RECURSE.TVS');
      const [a, b] = [await client(port), await client(port)];
      await Promise.all([launch(a, { program: loop }, [{ line: 9 }]), launch(b, { program: recurse }, [{ line: 11 }])]);
      const [sa, sb] = [await stop(a, 'breakpoint'), await stop(b, 'breakpoint')];
      assert.strictEqual((await scopes(a, sa.frames[0].id)).Globals.total, '15');
      assert.strictEqual((await scopes(b, sb.frames[0].id)).Globals.total, '9');
      for (const dc of [a, b]) {
        await dc.continueRequest({ threadId: 1 });
        await ends(dc, 0);
        await dc.stop();
      }
    } finally {
      server.kill();
    }
  },

  // A .COM program: at the source level with its source beside it, by its
  // NAS lines with only the NAS text beside it, by its bytes alone else.
  async com_programs() {
    const add = program('ADD.TVS');
    cp.execFileSync(tavoRun, ['--build', add]);
    const com = add.replace(/\.TVS$/, '.COM');
    let dc = await client();
    await launch(dc, { program: com }, [{ line: 5 }], async () => {}, add);
    assert.deepStrictEqual((await stop(dc, 'breakpoint')).names, ['adding:5']);
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    await dc.stop();

    fs.unlinkSync(add);
    dc = await client();
    await launch(dc, { program: com, stopOnEntry: true });
    let s = await stop(dc, 'entry');
    assert.strictEqual(s.frames.length, 1);
    assert.strictEqual(s.frames[0].name, 'PUSH CS');
    assert.strictEqual(s.frames[0].source.name, 'ADD.NAS');
    assert.match(output(dc, 'console'), /debugged by its NAS lines/);
    for (const text of ['POP DS', 'JMP _ENTRY_', 'PUSH DWORD 5']) {
      await dc.nextRequest({ threadId: 1 });
      s = await stop(dc, 'step');
      assert.strictEqual(s.frames[0].name, text);
    }
    // A breakpoint on a NAS line, through the NAS text's source reference.
    const nas = s.frames[0].source;
    const lines = (await dc.sourceRequest({ sourceReference: nas.sourceReference, source: nas })).body.content.split(/\r?\n/);
    const print = lines.findIndex((l) => l === 'CALL _print_longint_') + 1;
    const answer = await dc.setBreakpointsRequest({ source: nas, breakpoints: [{ line: print }] });
    assert.deepStrictEqual(answer.body.breakpoints.map((b) => [b.verified, b.line]), [[true, print]]);
    await dc.continueRequest({ threadId: 1 });
    s = await stop(dc, 'breakpoint');
    assert.strictEqual(s.frames[0].line, print);
    assert.strictEqual((await scopes(dc, s.frames[0].id)).Registers.ESP, '65528'); // y pushed as the argument
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    assert.strictEqual(output(dc, 'stdout'), '7\r\n');
    await dc.stop();

    fs.unlinkSync(add.replace(/\.TVS$/, '.NAS'));
    dc = await client();
    await launch(dc, { program: com, stopOnEntry: true });
    s = await stop(dc, 'entry');
    assert.strictEqual(s.frames[0].name, '0x0100');
    const bytes = (await dc.disassembleRequest({ memoryReference: '0x0100', instructionCount: 2 })).body.instructions;
    assert.deepStrictEqual(bytes.map((i) => i.instruction), ['DB 00Eh', 'DB 01Fh']);
    await dc.continueRequest({ threadId: 1 });
    await ends(dc, 0);
    await dc.stop();
  },

  // A .COM program without a map pauses with the machine's stop gate.
  async com_pause() {
    const endless = program('ENDLESS.TVS');
    cp.execFileSync(tavoRun, ['--build', endless]);
    fs.unlinkSync(endless);
    const dc = await client();
    await launch(dc, { program: endless.replace(/\.TVS$/, '.COM') });
    await sleep(100);
    await dc.pauseRequest({ threadId: 1 });
    const s = await stop(dc, 'pause');
    assert.strictEqual(s.frames[0].source.name, 'ENDLESS.NAS');
    await dc.continueRequest({ threadId: 1 });
    await sleep(50);
    await dc.pauseRequest({ threadId: 1 });
    await stop(dc, 'pause');
    await dc.disconnectRequest({});
  },

  // Nothing a client sends brings the adapter down: requests out of order,
  // arguments of the wrong kind, junk on the wire, thousands of
  // breakpoints, references that name nothing. A real session follows on
  // the same adapter.
  async robustness() {
    const dc = await client();
    const loop = program('LOOP.TVS');
    const raw = (text) => dc._adapterProcess.stdin.write(text);
    const frame = (body) => `Content-Length: ${Buffer.byteLength(body)}\r\n\r\n${body}`;
    await expectFailure(dc.stackTraceRequest({ threadId: 1 }), /not running/);
    await expectFailure(dc.continueRequest({ threadId: 1 }), /not running/);
    await expectFailure(dc.variablesRequest({ variablesReference: 12345 }), /not running/);
    await expectFailure(dc.evaluateRequest({ expression: 'total' }), /no program is launched/);
    assert.strictEqual((await dc.evaluateRequest({ expression: '6 * 7' })).body.result, '42'); // no names: any time
    await expectFailure(dc.customRequest('attach', {}), /does not know/);
    await dc.initializeRequest();
    await expectFailure(dc.launchRequest({}), /needs "program"/);
    await expectFailure(dc.launchRequest({ program: 42 }), /needs "program"/);
    await expectFailure(dc.launchRequest({ program: loop, timeLimit: 'soon' }), /timeLimit/);
    await expectFailure(dc.launchRequest({ program: loop, console: 'printer' }), /console/);
    await expectFailure(dc.launchRequest({ program: workDir }), /is a directory/);
    raw('hello\r\n\r\n');
    raw('Content-Length: x\r\n\r\n');
    raw(frame('{not json'));
    raw(frame('[1,2,3]'));
    raw(frame('{"type":"request","seq":77}'));
    raw(frame('{"type":"event","event":"bogus"}'));
    raw(frame('{"type":"request","seq":78,"command":"setBreakpoints","arguments":{"source":{"path":5},"breakpoints":"many"}}'));
    raw(frame('{"type":"request","seq":79,"command":"setFunctionBreakpoints","arguments":{"breakpoints":[{"name":[1]}]}}'));
    raw(frame('{"type":"request","seq":80,"command":"stackTrace","arguments":"none"}'));
    // Thousands of breakpoints, most on lines without code (all moved),
    // each with a condition that never holds, and one that stops.
    const many = [];
    for (let line = 1; line <= 5000; ++line)
      many.push(line === 9 ? { line } : { line, condition: 'i == 99' });
    const answer = await launch(dc, { program: loop }, many);
    assert.strictEqual(answer.body.breakpoints.length, 5000);
    assert.ok(answer.body.breakpoints.every((b) => b.verified && b.line >= 6 && b.line <= 10));
    const s = await stop(dc, 'breakpoint');
    assert.deepStrictEqual(s.names, ['sums:9']);
    await expectFailure(dc.variablesRequest({ variablesReference: 999999 }), /no variables/);
    await expectFailure(dc.scopesRequest({ frameId: 77 }), /no frame/);
    await expectFailure(dc.evaluateRequest({ expression: '1+'.repeat(60000) + '1', frameId: 1 }), /at most 100000 characters/);
    await expectFailure(dc.setVariableRequest({ variablesReference: 4 * s.frames[0].id + 1, name: 'nothing', value: '1' }), /no variable nothing/);
    await expectFailure(dc.continueRequest({ threadId: 1 }).then(() => dc.continueRequest({ threadId: 1 })), /running|not running/);
    await ends(dc, 0);
    const late = await dc.disassembleRequest({ memoryReference: '0xFFF0', instructionCount: 1e9 });
    assert.strictEqual(late.body.instructions.length, 10000);
    await expectFailure(dc.disassembleRequest({ memoryReference: 'somewhere', instructionCount: 3 }), /memoryReference/);
    await dc.stop();
  },

  // A client that goes away while the program runs ends the adapter too.
  async client_gone() {
    const dc = await client();
    await launch(dc, { program: program('ENDLESS.TVS') });
    await sleep(100);
    const adapter = dc._adapterProcess;
    const gone = new Promise((resolve) => adapter.once('exit', resolve));
    adapter.stdin.end();
    await Promise.race([gone, sleep(3000).then(() => assert.fail('tavo-dap still runs without its client'))]);
  },

  // integratedTerminal: the editor runs the bridge in its terminal (here a
  // tmux session), which shows the program's screen and takes its keys;
  // the final screen stays there. Ctrl+C in the terminal ends the program.
  async terminal() {
    const { name, tmux, screen, until, run, kill } = editorTerminal();
    try {
      const read = program('READ.TVS');
      const dc = await run({ program: read, console: 'integratedTerminal' },
        { setup: (c) => c.setBreakpointsRequest({ source: { path: read }, breakpoints: [{ line: 8 }] }) });
      for (const key of ['3', '4', '0']) {
        await sleep(200);
        tmux('send-keys', '-t', name, key, 'Enter');
      }
      const s = await stop(dc, 'breakpoint');
      assert.strictEqual((await scopes(dc, s.frames[0].id)).Globals.s, '7');
      assert.match(screen(), /^3\n4\n0\n/); // the keys echoed on the program's screen
      await dc.continueRequest({ threadId: 1 });
      await ends(dc, 0);
      await until(/bridge ended: 0/, 'the bridge ending');
      assert.match(screen(), /^3\n4\n0\nsum 7\n/); // the final screen stays
      assert.strictEqual(output(dc, 'stdout'), ''); // the output went to the terminal
      await dc.stop();
      tmux('kill-session', '-t', name);

      const endless = program('ENDLESS.TVS');
      const again = await run({ program: endless, console: 'integratedTerminal' }, { setup: async () => {} });
      await sleep(300);
      const terminated = again.waitForEvent('terminated');
      tmux('send-keys', '-t', name, 'C-c');
      await terminated;
      await until(/bridge ended: 130/, 'the bridge ending on Ctrl+C');
      await again.stop();
    } finally {
      kill();
    }
  },

  // Breakpoints changed while the program waits for a key take effect
  // there: the line with a breakpoint that the key leads to still stops
  // (the change must not carry the program past the instruction it
  // stood before).
  async breakpoint_while_reading() {
    const terminal = editorTerminal();
    try {
      const read = program('READ.TVS');
      const dc = await terminal.run({ program: read, console: 'integratedTerminal' },
        { setup: (c) => c.setBreakpointsRequest({ source: { path: read }, breakpoints: [{ line: 6 }] }) });
      await sleep(200);
      terminal.tmux('send-keys', '-t', terminal.name, '3', 'Enter');
      let s = await stop(dc, 'breakpoint');
      assert.deepStrictEqual((await scopes(dc, s.frames[0].id)).Globals, { n: '3', s: '0' });
      await dc.continueRequest({ threadId: 1 });
      await sleep(300); // in READLN, waiting for the next line
      await dc.setBreakpointsRequest({ source: { path: read }, breakpoints: [{ line: 6 }, { line: 8 }] });
      await dc.setBreakpointsRequest({ source: { path: path.join(workDir, 'OTHER.TVS') }, breakpoints: [{ line: 2 }] });
      terminal.tmux('send-keys', '-t', terminal.name, '4', 'Enter');
      s = await stop(dc, 'breakpoint');
      assert.deepStrictEqual(s.names, ['reading:6']);
      assert.deepStrictEqual((await scopes(dc, s.frames[0].id)).Globals, { n: '4', s: '3' });
      await dc.continueRequest({ threadId: 1 });
      await sleep(300);
      terminal.tmux('send-keys', '-t', terminal.name, '0', 'Enter');
      assert.deepStrictEqual((await stop(dc, 'breakpoint')).names, ['reading:6']);
      await dc.continueRequest({ threadId: 1 });
      s = await stop(dc, 'breakpoint');
      assert.deepStrictEqual(s.names, ['reading:8']);
      assert.strictEqual((await scopes(dc, s.frames[0].id)).Globals.s, '7');
      await dc.continueRequest({ threadId: 1 });
      await ends(dc, 0);
      await dc.stop();
    } finally {
      terminal.kill();
    }
  },
};

(async () => {
  const session = sessions[sessionName];
  if (!session) {
    console.error(`no session '${sessionName}'; the sessions: ${Object.keys(sessions).join(' ')}`);
    process.exit(2);
  }
  await session();
  console.log(`ok   ${sessionName}`);
  process.exit(0);
})().catch((e) => {
  console.error(`FAIL ${sessionName}: ${e.stack || e}`);
  process.exit(1);
});
