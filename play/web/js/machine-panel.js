// The Machine pane while the stepper goes by instruction: the instruction
// about to run (its address and NAS line), the registers as it finds them
// (those the instruction before changed marked), and the top of the stack.
import { hex } from "./machine-replay.js";

const NARROW = new Set(["IP", "FLAGS"]); // 16 bits in real mode
// Two registers a row, so that the pane stays low (EAX beside ESI, ...),
// one a row where it is too narrow for that (a phone).
const ROWS = [["EAX", "ESI"], ["EBX", "EDI"], ["ECX", "EBP"], ["EDX", "ESP"], ["IP", "FLAGS"]];
const TWO_ROOM = 440; // pixels of the pane that two registers a row need

export class MachinePanel {
  // elements: { instruction, head (the registers' head row), registers (tbody), stack (ol) }
  constructor(elements) {
    this.el = elements;
  }

  clear() {
    this.el.instruction.textContent = "";
    this.el.registers.replaceChildren();
    this.el.stack.replaceChildren();
  }

  // `text` is the instruction's NAS line.
  show(machine, text) {
    const row = machine.row;
    const ip = row.registers[machine.names.indexOf("IP")];
    this.el.instruction.textContent = `${hex(ip, 4)}h, NAS line ${row.nas}: ${text}`;
    const registers = new Map(machine.registers.map((r) => [r.name, r]));
    const pane = this.el.registers.closest(".pane");
    const two = !pane || pane.clientWidth >= TWO_ROOM;
    const rows = two ? ROWS : machine.names.map((name) => [name]);
    for (const cell of this.el.head.querySelectorAll(".second")) cell.hidden = !two;
    this.el.registers.replaceChildren(
      ...rows.map((pair) => {
        const tr = document.createElement("tr");
        for (const r of pair.map((name) => registers.get(name))) {
          const name = document.createElement("th");
          name.scope = "row";
          name.textContent = r.name;
          const value = document.createElement("td");
          value.className = "value";
          value.textContent = hex(r.value, NARROW.has(r.name) ? 4 : 8);
          const decimal = document.createElement("td");
          decimal.className = "value decimal";
          decimal.textContent = String(NARROW.has(r.name) ? r.value : r.value | 0);
          for (const cell of [name, value, decimal]) {
            cell.dataset.register = r.name;
            if (r.changed) cell.classList.add("changed");
          }
          if (r.changed) value.title = "changed by the last instruction";
          tr.append(name, value, decimal);
        }
        return tr;
      }));
    const words = machine.stack.map((w, i) => {
      const item = document.createElement("li");
      item.textContent = `${hex(w.address, 4)}h${i === 0 ? " (SP)" : ""}: ${hex(w.value, 4)}`;
      return item;
    });
    if (words.length === 0) {
      const item = document.createElement("li");
      item.textContent = "(empty)";
      words.push(item);
    }
    this.el.stack.replaceChildren(...words);
  }
}
