// The diagnostics as a list (each one a button that puts the cursor on its
// place) and the ERR file as the compiler wrote it.
import { describe } from "./source-editor.js";

export class MessagesPanel {
  constructor({ list, err, summary }, goTo) {
    this.list = list;
    this.err = err;
    this.summary = summary;
    this.goTo = goTo;
  }

  show(result) {
    this.list.replaceChildren();
    for (const d of result.diagnostics) {
      const item = document.createElement("li");
      item.className = `diagnostic-${d.kind}`;
      const button = document.createElement("button");
      button.type = "button";
      button.className = "link";
      button.textContent = describe(d);
      button.addEventListener("click", () => this.goTo(d.line, d.column));
      item.append(button);
      this.list.append(item);
    }
    this.err.textContent = printable(result.err);
    const n = result.diagnostics.length;
    this.summary.textContent = n === 0 ? "No messages." : `${n} message${n === 1 ? "" : "s"}${result.aborted ? ", compilation stopped" : ""}.`;
  }
}

// DOS text for a <pre>: CR LF (and the CR CR LF of echoed input) as one line end.
export function printable(text) {
  return text.replace(/\r+\n/g, "\n").replace(/\r/g, "\n");
}
