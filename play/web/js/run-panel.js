// A run's results: the output as the program wrote it, the final 80 x 25
// text screen, and the exit status with the reason the run ended.
import { printable } from "./messages-panel.js";

const COLUMNS = 80;
const ROWS = 25;

const REASONS = {
  "finished": "the program finished",
  "divide overflow": "Divide overflow: a division by zero, or a quotient too large",
  "time limit": "stopped: the program ran longer than the server's time limit",
  "not serviced": "stopped: the program called an interrupt or function that is not provided",
  "fault": "stopped: the processor faulted",
};

export class RunPanel {
  constructor({ output, screen, status }) {
    this.output = output;
    this.screen = screen;
    this.status = status;
    this.clear();
  }

  clear() {
    this.output.textContent = "";
    this.screen.textContent = blankScreen();
    this.status.textContent = "Not run yet.";
    this.status.dataset.reason = "";
  }

  show(run) {
    this.output.textContent = printable(run.output) + (run.output_truncated ? "\n[output cut here: more than the server keeps]" : "");
    this.screen.textContent = drawScreen(run.screen);
    this.status.dataset.reason = run.reason;
    this.status.textContent = `Exit status ${run.exit_status}: ${REASONS[run.reason] || run.reason}.` +
      (run.output_truncated ? " Output truncated." : "");
  }
}

function blankScreen() {
  return Array(ROWS).fill(" ".repeat(COLUMNS)).join("\n");
}

function drawScreen(lines) {
  const rows = [];
  for (let i = 0; i < ROWS; i++) rows.push((lines[i] || "").padEnd(COLUMNS, " ").slice(0, COLUMNS));
  return rows.join("\n");
}
