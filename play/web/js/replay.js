// A recorded run (the answer of /api/trace) replayed step by step. The
// position is the number of steps done: at position k the program is about
// to run step k's line, the variables hold what step k - 1 left, and the
// calls and the output are those at the start of step k. At the end
// (position = number of steps) the run is over.

export class Replay {
  constructor(answer, sourceLines) {
    this.variables = answer.trace.variables;
    this.steps = answer.trace.steps;
    this.limit = answer.trace.limit;
    this.limitReached = answer.trace.limit_reached;
    this.run = answer.run;
    this.lines = sourceLines; // the source's lines as traced, 1-based (index 0 unused)
    this.position = 0;
  }

  get finished() {
    return this.position >= this.steps.length;
  }

  // The line about to run, 0 at the end.
  get line() {
    return this.finished ? 0 : this.steps[this.position].line;
  }

  get values() {
    return this.position > 0 ? this.steps[this.position - 1].values : this.variables.map(() => 0);
  }

  // The variables that the last step changed (indexes).
  get changed() {
    return this.position > 0 ? this.steps[this.position - 1].changed : [];
  }

  // The active calls, outermost first: { procedure, line of the call }.
  get stack() {
    return this.finished ? [] : this.steps[this.position].stack;
  }

  get output() {
    return this.finished ? this.run.output : this.run.output.slice(0, this.steps[this.position].output);
  }

  // One source line.
  step() {
    if (!this.finished) this.position++;
  }

  // One source line, a procedure call with everything it runs included.
  stepOver() {
    if (this.finished) return;
    const depth = this.stack.length;
    do this.position++;
    while (!this.finished && this.steps[this.position].stack.length > depth);
  }

  // On to the next step on a line of `breakpoints` (a Set), or the end.
  continueTo(breakpoints) {
    if (this.finished) return;
    do this.position++;
    while (!this.finished && !breakpoints.has(this.steps[this.position].line));
  }

  // The row of step `index` (0-based) as tavo-run --trace writes it.
  row(index) {
    const s = this.steps[index];
    const changes = s.changed.map((v) => `${this.variables[v]}=${s.values[v]}`).join(" ");
    return { step: index + 1, line: s.line, source: this.lines[s.line] || "", changes };
  }

  // The trace table of the steps done so far, tab-separated.
  tsv() {
    const rows = ["step\tline\tsource\tchanges"];
    for (let i = 0; i < this.position; i++) {
      const r = this.row(i);
      rows.push(`${r.step}\t${r.line}\t${r.source}\t${r.changes}`);
    }
    return rows.join("\n") + "\n";
  }
}

// A source's lines as the trace table shows them: trimmed, with tabs and
// other control characters as blanks; element 0 stands for no line.
export function traceLines(source) {
  const lines = source.split(/\r\n|\r|\n/).map((l) => l.replace(/[\x00-\x1f\x7f]/g, " ").replace(/^ +| +$/g, ""));
  return ["", ...lines];
}
