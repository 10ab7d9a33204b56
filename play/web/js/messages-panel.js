// The compiler's messages as the front ends present them: a list beside
// the source (each entry puts the cursor on its place), the same messages
// under their lines in the editor, and the ERR file as the compiler wrote
// it. An answer's `messages` (follow-on messages folded, warnings, fix-its)
// is used when the server sends it; else its `diagnostics`, each as an
// error.

// One shape for both: { severity: "error" | "warning", fatal, code, line,
// column, end_line, end_column, message, note, folded, fixes, anchor, name }.
export function messagesOf(result) {
  if (Array.isArray(result.messages)) {
    return result.messages.map((m) => ({
      severity: m.severity === "warning" ? "warning" : "error",
      fatal: false,
      code: String(m.code || ""),
      line: m.line | 0,
      column: m.column | 0,
      end_line: m.end_line | 0 || m.line | 0,
      end_column: m.end_column | 0,
      message: String(m.message || ""),
      note: String(m.note || ""),
      folded: m.folded | 0,
      fixes: Array.isArray(m.fixes) ? m.fixes : [],
      anchor: String(m.anchor || ""),
      name: String(m.name || m.anchor || m.code || ""),
    }));
  }
  return (result.diagnostics || []).map((d) => ({
    severity: "error",
    fatal: d.kind === "fatal",
    code: d.code,
    line: d.line,
    column: d.column,
    end_line: d.line,
    end_column: d.column + Math.max(1, (d.token || "").length),
    message: d.message,
    note: d.hint || "",
    folded: 0,
    fixes: [],
    anchor: "",
    name: d.code,
  }));
}

export function place(m) {
  return m.line > 0 ? `line ${m.line}, column ${m.column}` : "";
}

// "line 4, column 3: Symbol not defined [E266] (note: ...)", as one line.
export function describe(m) {
  const where = place(m);
  return `${where ? where + ": " : ""}${m.severity === "warning" ? "warning: " : ""}${m.message} [${m.code}]` +
    (m.note ? ` (note: ${m.note})` : "");
}

// Text with `code` spans set in code style, as DOM nodes (never as HTML).
export function withCode(text) {
  return text.split(/(`[^`]+`)/).filter((part) => part !== "").map((part) => {
    if (!/^`[^`]+`$/.test(part)) return document.createTextNode(part);
    const code = document.createElement("code");
    code.textContent = part.slice(1, -1);
    return code;
  });
}

// The entry of one message, for the list and for the line under its line.
// actions: { goTo(m) (null: no link), apply(fix), silence(m) (null: none) }
export function messageElement(m, actions, tag = "div") {
  const item = document.createElement(tag);
  item.className = `message message-${m.fatal ? "fatal" : m.severity}`;
  item.dataset.code = m.code;
  item.dataset.line = m.line;
  item.dataset.column = m.column;
  const head = document.createElement(actions.goTo ? "button" : "span");
  head.className = actions.goTo ? "link message-text" : "message-text";
  if (actions.goTo) {
    head.type = "button";
    head.addEventListener("click", () => actions.goTo(m));
  }
  const severity = document.createElement("span");
  severity.className = "severity";
  severity.textContent = m.fatal ? "fatal" : m.severity;
  const where = place(m);
  head.append(severity, document.createTextNode(" "));
  if (where) {
    const at = document.createElement("span");
    at.className = "where";
    at.textContent = `${where}: `;
    head.append(at);
  }
  head.append(...withCode(m.message), document.createTextNode(" "));
  const code = document.createElement("span");
  code.className = "code";
  code.textContent = `[${m.code}]`;
  head.append(code);
  item.append(head);
  if (m.note) {
    const note = document.createElement("p");
    note.className = "note";
    note.append(document.createTextNode("note: "), ...withCode(m.note));
    item.append(note);
  }
  if (m.folded > 0) {
    const folded = document.createElement("p");
    folded.className = "folded";
    folded.textContent = `${m.folded} further message${m.folded === 1 ? "" : "s"} follow${m.folded === 1 ? "s" : ""} from this one (Settings: show all messages).`;
    item.append(folded);
  }
  if (m.fixes.length > 0 || (m.severity === "warning" && actions.silence)) {
    const row = document.createElement("div");
    row.className = "fixes";
    for (const fix of m.fixes) {
      const button = document.createElement("button");
      button.type = "button";
      button.className = fix.preferred ? "apply preferred" : "apply";
      button.textContent = "Apply";
      button.setAttribute("aria-label", `Apply: ${fix.title}`);
      const title = document.createElement("span");
      title.className = "fix-title";
      title.append(...withCode(String(fix.title || "")));
      button.addEventListener("click", () => actions.apply(fix));
      row.append(button, title);
    }
    if (m.severity === "warning" && actions.silence) {
      const off = document.createElement("button");
      off.type = "button";
      off.className = "silence";
      off.textContent = "No more of these warnings";
      off.addEventListener("click", () => actions.silence(m));
      row.append(off);
    }
    item.append(row);
  }
  return item;
}

export class MessagesPanel {
  constructor({ list, err, summary }, actions) {
    this.list = list;
    this.err = err;
    this.summary = summary;
    this.actions = actions;
  }

  show(result, messages) {
    const items = messages.map((m) => {
      const li = document.createElement("li");
      li.append(messageElement(m, this.actions));
      li.className = `message-${m.fatal ? "fatal" : m.severity}`;
      return li;
    });
    this.list.replaceChildren(...items);
    this.list.classList.remove("stale");
    this.err.textContent = printable(result.err || "");
    this.summary.textContent = summaryText(messages, result.aborted);
    this.summary.dataset.state = messages.some((m) => m.severity === "error") ? "errors" : "clean";
  }

  markOld() {
    if (this.list.classList.contains("stale")) return;
    this.list.classList.add("stale");
    this.summary.textContent = "The source changed since these messages: Compile (Ctrl-Enter) checks it again.";
    this.summary.dataset.state = "old";
  }
}

export function summaryText(messages, aborted) {
  const errors = messages.filter((m) => m.severity === "error").length;
  const warnings = messages.length - errors;
  if (messages.length === 0) return "No messages.";
  const parts = [];
  if (errors) parts.push(`${errors} error${errors === 1 ? "" : "s"}`);
  if (warnings) parts.push(`${warnings} warning${warnings === 1 ? "" : "s"}`);
  return parts.join(", ") + (aborted ? ", compilation stopped" : "") + ".";
}

// DOS text for a <pre>: CR LF (and the CR CR LF of echoed input) as one line end.
export function printable(text) {
  return text.replace(/\r+\n/g, "\n").replace(/\r/g, "\n");
}
