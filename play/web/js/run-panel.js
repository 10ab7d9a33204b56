// A run's results: the output as the program wrote it (with an input line
// where the program waits for its next line), the final 80 x 25 text screen
// with its cursor, and the exit status with the reason the run ended. Old
// results are marked as old the moment they no longer fit: a new run
// starts, the source changes.
import { printable } from "./messages-panel.js";

const COLUMNS = 80;
const ROWS = 25;

const REASONS = {
  "finished": "the program finished",
  "divide overflow": "Divide overflow: a division by zero, or a quotient too large",
  "time limit": "stopped: the program ran longer than the server's time limit",
  "not serviced": "stopped: the program called an interrupt or function that is not provided",
  "fault": "stopped: the processor faulted",
  "waiting for input": "the program waits for its next input line",
};

// What the text-mode screen shows for the bytes below 32 and 127 (code page
// 437's glyphs, as the video card drew them); 0 shows as a blank.
const CONTROL_GLYPHS = " \u263A\u263B\u2665\u2666\u2663\u2660\u2022\u25D8\u25CB\u25D9\u2642\u2640\u266A\u266B\u263C" +
  "\u25BA\u25C4\u2195\u203C\u00B6\u00A7\u25AC\u21A8\u2191\u2193\u2192\u2190\u221F\u2194\u25B2\u25BC";

export function screenGlyphs(line) {
  return line.replace(/[\x00-\x1f\x7f]/g, (c) => (c === "\x7f" ? "\u2302" : CONTROL_GLYPHS[c.charCodeAt(0)]));
}

export class RunPanel {
  // elements: { output, screen, status, note }; answer(line) is called with
  // the line typed where the program waits.
  constructor(elements, answer) {
    Object.assign(this, elements);
    this.answer = answer;
    this.readLine = document.createElement("input");
    this.readLine.type = "text";
    this.readLine.id = "read-line";
    this.readLine.className = "read-line";
    this.readLine.autocomplete = "off";
    this.readLine.spellcheck = false;
    this.readLine.setAttribute("aria-label", "Input line: the program waits for it (Enter gives it)");
    this.readLine.addEventListener("keydown", (event) => {
      if (event.key !== "Enter" || event.ctrlKey || event.metaKey || event.isComposing) return;
      event.preventDefault();
      this.answer(this.readLine.value);
    });
    this.clear();
  }

  clear(status = "Not run yet: Run (Ctrl-Shift-Enter) runs the program.") {
    this.output.replaceChildren();
    this.drawScreen([], null);
    this.setStatus(status, "");
    this.markOld("");
  }

  setStatus(text, reason) {
    this.status.textContent = text;
    this.status.dataset.reason = reason;
  }

  // A note over results that no longer fit ("" removes it).
  markOld(note) {
    this.note.textContent = note;
    this.note.hidden = !note;
    this.output.classList.toggle("stale", Boolean(note));
    this.screen.classList.toggle("stale", Boolean(note));
  }

  get waiting() {
    return this.readLine.isConnected;
  }

  // The output so far; with `waiting`, the input line after it.
  showOutput(text, { truncated = false, waiting = false } = {}) {
    const hadFocus = document.activeElement === this.readLine;
    const parts = [document.createTextNode(printable(text))];
    if (truncated) parts.push(document.createTextNode("\n[output cut here: more than the server keeps]"));
    if (waiting) {
      this.readLine.value = "";
      parts.push(this.readLine);
    }
    this.output.replaceChildren(...parts);
    if (waiting && hadFocus) this.readLine.focus();
    this.output.scrollTop = this.output.scrollHeight;
  }

  show(run) {
    const waiting = run.reason === "waiting for input";
    this.markOld("");
    this.showOutput(run.output, { truncated: run.output_truncated, waiting });
    this.drawScreen(run.screen, run.cursor || null);
    this.setStatus(
      waiting ? "Waiting for input: type the line where the program reads, then Enter." :
        `Exit status ${run.exit_status}: ${REASONS[run.reason] || run.reason}.` + (run.output_truncated ? " Output truncated." : ""),
      run.reason);
  }

  // The 80 x 25 cells; the cursor as a blinking underline where it stands.
  drawScreen(lines, cursor) {
    const rows = [];
    for (let i = 0; i < ROWS; i++) rows.push(screenGlyphs((lines[i] || "").padEnd(COLUMNS, " ").slice(0, COLUMNS)));
    const parts = [];
    const at = cursor && cursor.row >= 0 && cursor.row < ROWS && cursor.column >= 0 && cursor.column < COLUMNS ? cursor : null;
    if (!at) parts.push(document.createTextNode(rows.join("\n")));
    else {
      const before = rows.slice(0, at.row).concat(rows[at.row].slice(0, at.column)).join("\n");
      const cell = document.createElement("span");
      cell.className = "cursor";
      cell.textContent = rows[at.row][at.column];
      cell.title = `the cursor: row ${at.row + 1}, column ${at.column + 1}`;
      const after = [rows[at.row].slice(at.column + 1)].concat(rows.slice(at.row + 1)).join("\n");
      parts.push(document.createTextNode(before), cell, document.createTextNode(after));
    }
    this.screen.replaceChildren(...parts);
    this.screen.dataset.cursor = at ? `${at.row},${at.column}` : "";
  }
}
