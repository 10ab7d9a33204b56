// The stepper: a run recorded by the server (/api/trace) and replayed here
// line by line. Step runs one source line, Step over a procedure call as
// one step, Continue runs to the next breakpoint (a click on a line number,
// or F9 on the cursor's line), Stop ends the stepping. The line about to run
// is marked in the source and its NAS lines in the NAS view; the panel
// shows every variable (those the last step changed marked), the procedure
// calls active and the trace table, which can be saved as a tab-separated
// file; the output pane shows the output so far. A run that waits for
// input at its end is recorded again with the line typed there, and the
// stepping goes on from where it stood. Keys: F11 step, F10 step over, F5
// continue, Shift-F5 stop.
import * as api from "./api.js";
import { LineMarks } from "./cm-lines.js";
import { Replay, traceLines } from "./replay.js";

const BREAKPOINTS = "breakpoints";

export class Stepper {
  // elements: { buttons: { step, over, go, stop, save }, status, variables,
  //             stack, table }
  // page: { editor, nas, program() -> { source, input, name },
  //         showCompilation(source, name, result), showRun(run),
  //         showOutputSoFar(text), stepping(on) }
  constructor(elements, page) {
    this.el = elements;
    this.page = page;
    this.replay = null;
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
    const { step, over, go, stop, save } = elements.buttons;
    step.addEventListener("click", () => this.act("step"));
    over.addEventListener("click", () => this.act("over"));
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

  // Moves on by `kind` ("step", "over" or "continue"); the first move
  // records the run and stops before its first line (Continue goes on to a
  // breakpoint from there).
  async act(kind) {
    if (this.recording) return;
    if (!this.replay) {
      this.recording = true;
      const started = await this.start().finally(() => (this.recording = false));
      if (!started) return;
      if (kind !== "continue" || this.breakpoints().has(this.replay.line)) {
        this.show();
        return;
      }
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
    this.page.say("The run is recorded: Step, Step over and Continue go through it; Stop ends the stepping.");
    this.rendered = 0;
    this.el.table.replaceChildren();
    this.setStepping(true);
    return true;
  }

  stop(message) {
    this.ticket++;
    this.replay = null;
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
    const line = r.line;
    this.current.set(line ? [line] : [], { scroll: true });
    this.nasCurrent.set(line ? this.page.nas.map.nasLines(line) : [], { scroll: true });
    this.el.status.textContent = statusText(r);
    this.el.source.textContent = line ? r.lines[line] || "" : "";
    this.showVariables(r);
    this.showStack(r);
    this.showTable(r);
    if (r.finished) this.page.showRun(r.run);
    else this.page.showOutputSoFar(r.output);
  }

  // Globals first, then each procedure's locals, in declaration order.
  showVariables(r) {
    const changed = new Set(r.changed);
    const groups = new Map([["", []]]);
    r.variables.forEach((shown, i) => {
      const dot = shown.indexOf(".");
      const scope = dot < 0 ? "" : shown.slice(0, dot);
      if (!groups.has(scope)) groups.set(scope, []);
      groups.get(scope).push({ shown, name: dot < 0 ? shown : shown.slice(dot + 1), value: r.values[i], changed: changed.has(i) });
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
        if (v.changed) value.title = "changed by the last step";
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
