// The source editor: TAVO text with its messages marked at their place (a
// wavy line under the token, a mark in the margin) and written out under
// their lines, readable without a mouse; the lines linked to the selected
// NAS line.
/* global CodeMirror */
import { LineMarks, keyboardExit, reportLines, tabLeavesKeyMap } from "./cm-lines.js";
import { describe, messageElement } from "./messages-panel.js";

export class SourceEditor {
  constructor(element, { compile, run }) {
    let leaving = () => false;
    this.cm = CodeMirror(element, {
      mode: "tavo",
      theme: "tavo",
      // An editable element inside the scrolled area (not a hidden textarea
      // beside it): screen readers read it, and the keyboard reaches it.
      inputStyle: "contenteditable",
      lineNumbers: true,
      gutters: ["diagnostics", "CodeMirror-linenumbers"],
      indentUnit: 2,
      tabSize: 8,
      indentWithTabs: false,
      screenReaderLabel: "TAVO source",
      keyMap: tabLeavesKeyMap,
      extraKeys: {
        "Ctrl-Enter": () => compile(),
        "Cmd-Enter": () => compile(),
        "Shift-Ctrl-Enter": () => run(),
        "Shift-Cmd-Enter": () => run(),
        Tab: (cm) => (leaving() ? CodeMirror.Pass : cm.execCommand("insertSoftTab")),
        "Shift-Tab": (cm) => (leaving() ? CodeMirror.Pass : cm.execCommand("indentLess")),
      },
    });
    leaving = keyboardExit(this.cm);
    this.linked = new LineMarks(this.cm, "linked-line");
    this.marks = [];
    this.widgets = [];
    reportLines(this.cm, "source-line");
  }

  // The text as the compiler reads it: DOS line ends.
  source() {
    return this.cm.getValue("\r\n");
  }

  // A new text; with `keepUndo` the text before it stays one Undo away.
  setSource(text, { keepUndo = false } = {}) {
    const cm = this.cm;
    if (keepUndo && cm.getValue() !== "") {
      cm.operation(() => {
        cm.replaceRange(text.replace(/\r\n?/g, "\n"), CodeMirror.Pos(cm.firstLine(), 0), CodeMirror.Pos(cm.lastLine()));
        cm.setCursor(CodeMirror.Pos(0, 0));
      });
      cm.scrollTo(0, 0);
    } else {
      cm.setValue(text);
      cm.clearHistory();
    }
    this.showMessages([], {});
  }

  focusAt(line, column) {
    this.cm.focus();
    this.cm.setCursor({ line: line - 1, ch: Math.max(0, column - 1) });
  }

  // The edits of a fix-it (1-based lines and columns, end exclusive), in one
  // step of the undo history.
  applyEdits(edits) {
    const cm = this.cm;
    const pos = (line, column) => CodeMirror.Pos(line - 1, Math.max(0, column - 1));
    const sorted = [...edits].sort((a, b) => b.line - a.line || b.column - a.column);
    cm.operation(() => {
      for (const e of sorted) cm.replaceRange(e.text, pos(e.line, e.column), pos(e.end_line || e.line, e.end_column || e.column));
    });
    if (sorted.length) this.focusAt(sorted[sorted.length - 1].line, sorted[sorted.length - 1].column);
  }

  // Each message underlined over its token, marked in the margin, and
  // written out under its line (a line widget, with its fix-its).
  showMessages(messages, actions) {
    const cm = this.cm;
    cm.operation(() => {
      this.clearMessages();
      const lines = new Map();
      for (const m of messages) {
        if (m.line < 1 || m.line > cm.lineCount()) continue;
        const line = m.line - 1;
        const text = cm.getLine(line);
        const from = Math.min(Math.max(0, m.column - 1), text.length);
        const endLine = Math.min(Math.max(m.end_line, m.line), cm.lineCount()) - 1;
        let to = endLine === line ? Math.min(text.length, Math.max(from + 1, m.end_column - 1)) : cm.getLine(endLine).length;
        const kind = m.fatal ? "fatal" : m.severity;
        const title = describe(m);
        if (endLine > line || to > from) this.marks.push(cm.markText({ line, ch: from }, { line: endLine, ch: to }, {
          className: `diagnostic diagnostic-${kind}`, attributes: { title },
        }));
        else this.marks.push(cm.setBookmark({ line, ch: from }, { widget: caret(kind, title) }));
        if (!lines.has(line)) lines.set(line, []);
        lines.get(line).push(m);
      }
      for (const [line, list] of lines) {
        const worst = list.find((m) => m.fatal) || list.find((m) => m.severity === "error") || list[0];
        cm.setGutterMarker(line, "diagnostics", marker(worst, list.map(describe).join("\n")));
        const box = document.createElement("div");
        box.className = "line-messages";
        for (const m of list) box.append(messageElement(m, { goTo: null, apply: actions.apply, silence: actions.silence }));
        this.widgets.push(cm.addLineWidget(line, box, { coverGutter: false, noHScroll: true }));
      }
    });
  }

  clearMessages() {
    for (const mark of this.marks) mark.clear();
    for (const widget of this.widgets) widget.clear();
    this.marks = [];
    this.widgets = [];
    this.cm.clearGutter("diagnostics");
  }
}

function marker(m, title) {
  const element = document.createElement("span");
  const kind = m.fatal ? "fatal" : m.severity;
  element.className = `diagnostic-marker diagnostic-${kind}`;
  element.textContent = kind === "fatal" ? "\u25A0" : kind === "warning" ? "\u25B2" : "\u25CF";
  element.title = title;
  element.setAttribute("role", "img");
  element.setAttribute("aria-label", title);
  element.dataset.line = m.line;
  element.dataset.column = m.column;
  element.dataset.code = m.code;
  return element;
}

// Where there is no character to underline (the end of a line or file).
function caret(kind, title) {
  const element = document.createElement("span");
  element.className = `diagnostic-caret diagnostic-${kind}`;
  element.textContent = "\u2038";
  element.title = title;
  return element;
}
