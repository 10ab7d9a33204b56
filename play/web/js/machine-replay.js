// The same recorded run at the machine level (the answer's "machine"): one
// instruction at a time. At position k the program is about to run
// instruction k; the registers and the stack are as it finds them, the
// variables hold what the instructions before it left, and the marks say
// what the instruction before it changed. Rows carry the step of the line
// replay they belong to (0: the prologue, before the first line).

export class MachineReplay {
  constructor(machine, variableCount) {
    this.rows = machine.instructions;
    this.names = machine.registers;
    this.limit = machine.limit;
    this.limitReached = machine.limit_reached;
    this.variableCount = variableCount;
    this.position = 0;
  }

  get finished() {
    return this.position >= this.rows.length;
  }

  get row() {
    return this.rows[this.position];
  }

  step() {
    if (!this.finished) this.position++;
  }

  // The first instruction of line step `step` (1-based), or the end.
  firstOfStep(step) {
    const at = this.rows.findIndex((r) => r.step >= step);
    return at < 0 ? this.rows.length : at;
  }

  // Every variable's value as the instruction finds it.
  get values() {
    const values = new Array(this.variableCount).fill(0);
    for (let i = 0; i <= this.position && i < this.rows.length; i++)
      this.rows[i].changed.forEach((variable, j) => (values[variable] = this.rows[i].values[j]));
    return values;
  }

  get changedVariables() {
    return this.finished ? [] : this.row.changed;
  }

  // { name, value, changed } of each register, changed by the instruction before.
  get registers() {
    const now = this.row.registers;
    const before = this.position > 0 ? this.rows[this.position - 1].registers : now;
    return this.names.map((name, i) => ({ name, value: now[i], changed: now[i] !== before[i] }));
  }

  // The words from SP up: { address, value }.
  get stack() {
    const sp = this.row.registers[this.names.indexOf("ESP")] & 0xffff;
    return this.row.stack.map((value, i) => ({ address: sp + 2 * i, value }));
  }
}

// A register's or word's value as hexadecimal digits.
export function hex(value, digits) {
  return (value >>> 0).toString(16).toUpperCase().padStart(digits, "0");
}
