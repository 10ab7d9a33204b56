// The source editor: TAVO text with its diagnostics marked at their line
// and column, and the lines linked to the selected NAS line.
/* global CodeMirror */
import { LineMarks, keyboardExit, reportLines, tabLeavesKeyMap } from "./cm-lines.js";

export class SourceEditor {
  constructor(element, { compile, run }) {
    let leaving = () => false;
    this.cm = CodeMirror(element, {
      mode: "tavo",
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
    reportLines(this.cm, "source-line");
  }

  // The text as the compiler reads it: DOS line ends.
  source() {
    return this.cm.getValue("\r\n");
  }

  setSource(text) {
    this.cm.setValue(text);
    this.cm.clearHistory();
    this.showDiagnostics([]);
  }

  focusAt(line, column) {
    this.cm.focus();
    this.cm.setCursor({ line: line - 1, ch: Math.max(0, column - 1) });
  }

  // Each diagnostic underlined from its column over its token, with a
  // marker in the gutter that holds the message (also for screen readers).
  showDiagnostics(diagnostics) {
    const cm = this.cm;
    cm.operation(() => {
      for (const mark of this.marks) mark.clear();
      this.marks = [];
      cm.clearGutter("diagnostics");
      for (const d of diagnostics) {
        if (d.line < 1 || d.line > cm.lineCount()) continue;
        const line = d.line - 1;
        const text = cm.getLine(line);
        const from = Math.min(Math.max(0, d.column - 1), text.length);
        const to = Math.min(text.length, from + Math.max(1, d.token.length));
        const title = describe(d);
        if (to > from) this.marks.push(cm.markText({ line, ch: from }, { line, ch: to }, {
          className: `diagnostic diagnostic-${d.kind}`, attributes: { title },
        }));
        else this.marks.push(cm.setBookmark({ line, ch: from }, { widget: caret(d, title) }));
        cm.setGutterMarker(line, "diagnostics", marker(d, title));
      }
    });
  }
}

export function describe(d) {
  const place = d.line > 0 ? `line ${d.line}, column ${d.column}: ` : "";
  return `${place}${d.message} [${d.code}]` + (d.hint ? ` (note: ${d.hint})` : "");
}

function marker(d, title) {
  const element = document.createElement("span");
  element.className = `diagnostic-marker diagnostic-${d.kind}`;
  element.textContent = d.kind === "fatal" ? "\u25A0" : "\u25CF";
  element.title = title;
  element.setAttribute("role", "img");
  element.setAttribute("aria-label", title);
  element.dataset.line = d.line;
  element.dataset.column = d.column;
  element.dataset.code = d.code;
  return element;
}

// Where there is no character to underline (the end of a line or file).
function caret(d, title) {
  const element = document.createElement("span");
  element.className = `diagnostic-caret diagnostic-${d.kind}`;
  element.textContent = "\u2038";
  element.title = title;
  return element;
}
