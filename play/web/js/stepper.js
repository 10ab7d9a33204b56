// The stepper: a run recorded by the server (/api/trace) and replayed here
// line by line. Step runs one source line, Step over a procedure call as
// one step, Continue runs to the next breakpoint (a click on a line number,
// or F9 on the cursor's line), Stop ends the stepping. The line about to run
// is marked in the source and its NAS lines in the NAS view; the panel
// shows every variable (those the last step changed marked), the procedure
// calls active and the trace table, which can be saved as a tab-separated
// file; the output pane shows the output so far. A run that waits for
// input at its end is recorded again with the line typed there, and the
// stepping goes on from where it stood. Step instruction goes by the
// machine's instructions instead, one NAS line at a time, through the
// runtime library too: the NAS line about to run is marked, and the Machine
// pane shows the registers and the top of the stack (machine-replay.js); a
// step by line from there goes on from the line the instruction belongs
// to. Keys: F11 step, F10 step over, F7 step instruction, F5 continue,
// Shift-F5 stop.
import * as api from "./api.js";
import { LineMarks } from "./cm-lines.js";
import { MachinePanel } from "./machine-panel.js";
import { MachineReplay } from "./machine-replay.js";
import { Replay, traceLines } from "./replay.js";

const BREAKPOINTS = "breakpoints";

export class Stepper {
  // elements: { buttons: { step, over, instruction, go, stop, save }, status,
  //             variables, stack, table, machine: { instruction, registers, stack } }
  // page: { editor, nas, program() -> { source, input, name },
  //         showCompilation(source, name, result), showRun(run),
  //         showOutputSoFar(text), stepping(on), byInstruction(on) }
  constructor(elements, page) {
    this.el = elements;
    this.page = page;
    this.replay = null;
    this.machine = null; // the same run by instruction
    this.byInstruction = false;
    this.machinePanel = new MachinePanel(elements.machine);
    this.recording = false;
    this.ticket = 0;
    this.rendered = 0; // rows of the table on the page
    const cm = page.editor.cm;
    this.current = new LineMarks(cm, "current-line");
    this.nasCurrent = new LineMarks(page.nas.cm, "current-line");
    cm.setOption("gutters", [BREAKPOINTS, ...cm.getOption("gutters")]);
    cm.on("gutterClick", (instance, line, gutter) => {
      if (gutter === BREAKPOINTS || gutter === "CodeMirror-linenumbers") this.toggleBreakpoint(line);
    });
    // A changed source no longer fits the record.
    cm.on("change", () => {
      if (this.replay) this.stop("The source changed: stepping stopped.");
    });
    const { step, over, instruction, go, stop, save } = elements.buttons;
    step.addEventListener("click", () => this.act("step"));
    over.addEventListener("click", () => this.act("over"));
    instruction.addEventListener("click", () => this.act("instruction"));
    go.addEventListener("click", () => this.act("continue"));
    stop.addEventListener("click", () => this.stop("Stopped."));
    save.addEventListener("click", () => this.save());
    document.addEventListener("keydown", (event) => this.key(event));
    this.stop("");
  }

  key(event) {
    if (event.defaultPrevented || event.ctrlKey || event.altKey || event.metaKey) return;
    const actions = {
      F11: () => this.act("step"),
      F10: () => this.act("over"),
      F7: () => this.act("instruction"),
      F5: () => (event.shiftKey ? this.stop("Stopped.") : this.act("continue")),
      F9: () => this.toggleBreakpoint(this.page.editor.cm.getCursor().line),
    };
    if (!actions[event.key]) return;
    event.preventDefault();
    actions[event.key]();
  }

  toggleBreakpoint(line) {
    const cm = this.page.editor.cm;
    const info = cm.lineInfo(line);
    const set = !(info && info.gutterMarkers && info.gutterMarkers[BREAKPOINTS]);
    cm.setGutterMarker(line, BREAKPOINTS, set ? breakpointMarker(line + 1) : null);
    cm[set ? "addLineClass" : "removeLineClass"](line, "wrap", "breakpoint-line");
  }

  // The lines (1-based) that hold a breakpoint.
  breakpoints() {
    const lines = new Set();
    let number = 0;
    this.page.editor.cm.eachLine((handle) => {
      number++;
      if (handle.gutterMarkers && handle.gutterMarkers[BREAKPOINTS]) lines.add(number);
    });
    return lines;
  }

  // Moves on by `kind` ("step", "over", "instruction" or "continue"); the
  // first move records the run and stops before its first line, or its
  // first instruction (Continue goes on to a breakpoint from there).
  async act(kind) {
    if (this.recording) return;
    if (!this.replay) {
      this.recording = true;
      const started = await this.start().finally(() => (this.recording = false));
      if (!started) return;
      if (kind === "instruction") {
        this.enterInstructions();
        this.show();
        return;
      }
      if (kind !== "continue" || this.breakpoints().has(this.replay.line)) {
        this.show();
        return;
      }
    }
    if (kind === "instruction") {
      if (!this.byInstruction) this.enterInstructions();
      else this.nextInstruction();
      this.show();
      return;
    }
    if (this.byInstruction && this.leaveInstructions(kind)) {
      this.show();
      return;
    }
    const r = this.replay;
    if (kind === "step") r.step();
    else if (kind === "over") r.stepOver();
    else r.continueTo(this.breakpoints());
    this.show();
  }

  get active() {
    return Boolean(this.replay);
  }

  // From the line about to run to its first instruction (from the very
  // start: the program's first instruction, before any line).
  enterInstructions() {
    const m = this.machine;
    if (!m || m.rows.length === 0) return;
    m.position = this.replay.position === 0 ? 0 : m.firstOfStep(this.replay.position + 1);
    if (m.finished) return;
    this.byInstruction = true;
    this.page.byInstruction(true);
    this.followInstruction();
  }

  nextInstruction() {
    const m = this.machine;
    m.step();
    if (m.finished && m.limitReached) {
      // Beyond the record of instructions only the line record goes on.
      this.byInstruction = false;
      this.page.byInstruction(false);
      this.replay.position = Math.min(this.replay.position + 1, this.replay.steps.length);
      this.page.say(`The record of instructions ends after ${m.rows.length} (the server records at most ${m.limit}): the stepping goes on by line.`);
      return;
    }
    this.followInstruction();
  }

  // The line replay stands at the step the instruction belongs to.
  followInstruction() {
    const m = this.machine;
    if (m.finished) {
      this.replay.position = this.replay.steps.length; // the program ended
      this.byInstruction = false;
      this.page.byInstruction(false);
      return;
    }
    this.replay.position = Math.max(0, m.row.step - 1);
  }

  // A move by line from an instruction starts from its line (from the
  // first line, for an instruction of the prologue); true when that is
  // the whole move.
  leaveInstructions(kind) {
    this.byInstruction = false;
    this.page.byInstruction(false);
    const step = this.machine.row.step;
    this.replay.position = Math.max(0, step - 1);
    return step === 0 && (kind !== "continue" || this.breakpoints().has(this.replay.line));
  }

  // The program's input grew (a line typed where the record ended waiting
  // for it): the run is recorded again and shown from the same step, which
  // now has its line.
  async again() {
    if (!this.replay || this.recording) return;
    const position = this.replay.position;
    this.recording = true;
    const started = await this.start().finally(() => (this.recording = false));
    if (!started) return;
    this.replay.position = Math.min(position, this.replay.steps.length);
    this.show();
  }

  async start() {
    const { source, input, name } = this.page.program();
    const ticket = ++this.ticket;
    this.el.status.textContent = "Recording the run\u2026";
    let answer;
    try {
      answer = await api.trace(source, input, name);
    } catch (error) {
      if (ticket === this.ticket) this.el.status.textContent = `No stepping: ${error.message}`;
      return false;
    }
    if (ticket !== this.ticket) return false;
    this.page.showCompilation(source, name, answer);
    if (!answer.trace) {
      this.el.status.textContent = "No stepping: the program has errors (see Messages).";
      return false;
    }
    this.replay = new Replay(answer, traceLines(source));
    this.machine = answer.machine ? new MachineReplay(answer.machine, answer.trace.variables.length) : null;
    this.byInstruction = false;
    this.page.byInstruction(false);
    this.page.say("The run is recorded: Step, Step over and Continue go through it; Stop ends the stepping.");
    this.rendered = 0;
    this.el.table.replaceChildren();
    this.setStepping(true);
    return true;
  }

  stop(message) {
    this.ticket++;
    this.replay = null;
    this.machine = null;
    this.byInstruction = false;
    this.page.byInstruction(false);
    this.machinePanel.clear();
    this.current.set([]);
    this.nasCurrent.set([]);
    this.el.source.textContent = "";
    this.setStepping(false);
    this.el.status.textContent = message || "Step, Step over or Continue records a run and shows it line by line.";
    if (message) this.page.say(message);
  }

  setStepping(on) {
    this.el.buttons.stop.disabled = !on;
    this.el.buttons.save.disabled = !on;
    this.page.stepping(on);
  }

  show() {
    const r = this.replay;
    if (this.byInstruction) {
      this.showInstruction();
      return;
    }
    const line = r.line;
    this.current.set(line ? [line] : [], { scroll: true });
    this.nasCurrent.set(line ? this.page.nas.map.nasLines(line) : [], { scroll: true });
    this.el.status.textContent = statusText(r);
    this.el.source.textContent = line ? r.lines[line] || "" : "";
    this.showVariables(r.variables, r.values, r.changed);
    this.showStack(r);
    this.showTable(r);
    if (r.finished) this.page.showRun(r.run);
    else this.page.showOutputSoFar(r.output);
  }

  // The instruction about to run: its NAS line marked (also inside the
  // runtime library), its source line, the variables as it finds them, the
  // registers and the stack.
  showInstruction() {
    const r = this.replay;
    const m = this.machine;
    const row = m.row;
    const nas = this.page.nas;
    nas.reveal(row.nas);
    this.current.set(row.line ? [row.line] : [], { scroll: true });
    this.nasCurrent.set([row.nas], { scroll: true });
    const text = (nas.cm.getLine(row.nas - 1) || "").trim();
    const total = `${m.rows.length}${m.limitReached ? "+" : ""}`;
    this.el.status.textContent = `Instruction ${m.position + 1} of ${total}: NAS line ${row.nas} runs next, ${
      row.line ? `for line ${row.line}` : "before the first line"}.`;
    this.el.source.textContent = row.line ? r.lines[row.line] || "" : "";
    this.showVariables(r.variables, m.values, m.changedVariables);
    this.showStack(r);
    this.showTable(r);
    this.machinePanel.show(m, text);
    this.page.showOutputSoFar(r.output);
  }

  // Globals first, then each procedure's locals, in declaration order.
  showVariables(variables, values, changedOnes) {
    const changed = new Set(changedOnes);
    const groups = new Map([["", []]]);
    variables.forEach((shown, i) => {
      const dot = shown.indexOf(".");
      const scope = dot < 0 ? "" : shown.slice(0, dot);
      if (!groups.has(scope)) groups.set(scope, []);
      groups.get(scope).push({ shown, name: dot < 0 ? shown : shown.slice(dot + 1), value: values[i], changed: changed.has(i) });
    });
    const body = [];
    for (const [scope, variables] of groups) {
      if (variables.length === 0) continue;
      const head = document.createElement("tr");
      const th = document.createElement("th");
      th.colSpan = 2;
      th.scope = "rowgroup";
      th.textContent = scope ? `${scope} (locals)` : "Globals";
      head.append(th);
      body.push(head);
      for (const v of variables) {
        const row = document.createElement("tr");
        row.dataset.variable = v.shown;
        if (v.changed) row.className = "changed";
        const name = document.createElement("td");
        name.textContent = v.name;
        const value = document.createElement("td");
        value.className = "value";
        value.textContent = String(v.value);
        if (v.changed) value.title = this.byInstruction ? "changed by the last instruction" : "changed by the last step";
        row.append(name, value);
        body.push(row);
      }
    }
    if (body.length === 0) {
      const row = document.createElement("tr");
      row.innerHTML = "<td>The program has no variables.</td>";
      body.push(row);
    }
    this.el.variables.replaceChildren(...body);
  }

  // Innermost first, as debuggers list them.
  showStack(r) {
    const items = [...r.stack].reverse().map((frame) => {
      const item = document.createElement("li");
      item.textContent = `${frame.procedure}, called at line ${frame.line}`;
      return item;
    });
    const main = document.createElement("li");
    main.textContent = r.finished ? "(the program has ended)" : "the main program";
    this.el.stack.replaceChildren(...items, main);
  }

  showTable(r) {
    if (r.position < this.rendered) {
      this.el.table.replaceChildren();
      this.rendered = 0;
    }
    const rows = [];
    for (; this.rendered < r.position; this.rendered++) {
      const data = r.row(this.rendered);
      const row = document.createElement("tr");
      for (const text of [data.step, data.line, data.source, data.changes]) {
        const cell = document.createElement("td");
        cell.textContent = String(text);
        row.append(cell);
      }
      rows.push(row);
    }
    this.el.table.append(...rows);
    const last = this.el.table.lastElementChild;
    if (last) last.scrollIntoView({ block: "nearest" });
  }

  save() {
    if (!this.replay) return;
    const name = this.page.program().name;
    const blob = new Blob([this.replay.tsv()], { type: "text/tab-separated-values" });
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = `${name}.tsv`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }
}

function statusText(r) {
  const n = r.steps.length;
  if (!r.finished) return `Step ${r.position + 1} of ${n}${r.limitReached ? "+" : ""}: line ${r.line} runs next.`;
  if (r.run.reason === "waiting for input")
    return `The program waits for input at line ${n ? r.steps[n - 1].line : "?"}: type its line where it reads (in the output), then Enter.`;
  if (r.limitReached)
    return `The record ends after ${n} steps (the server records at most ${r.limit}); the run went on without it: ${r.run.reason}, exit status ${r.run.exit_status}.`;
  return `The run is over after ${n} steps: ${r.run.reason}, exit status ${r.run.exit_status}.`;
}

function breakpointMarker(line) {
  const element = document.createElement("span");
  element.className = "breakpoint";
  element.textContent = "\u25CF";
  element.title = `Breakpoint on line ${line} (click to remove)`;
  element.setAttribute("role", "img");
  element.setAttribute("aria-label", `breakpoint on line ${line}`);
  element.dataset.line = line;
  return element;
}
