// The NAS text beside the source, read-only: the lines of the selected
// source line marked, and the data section and the runtime library (which
// belong to no source line) folded away until asked for.
/* global CodeMirror */
import { LineMarks, reportLines, tabLeavesKeyMap } from "./cm-lines.js";
import { LineMap } from "./line-map.js";

const LIBRARY_START = /^\s*(?:;|[A-Za-z_.][\w.]*:)/;

export class NasView {
  constructor(element) {
    this.sections = []; // { first, last, label } 0-based lines
    this.folded = true;
    this.map = new LineMap();
    this.cm = CodeMirror(element, {
      mode: "tavo-nas",
      theme: "tavo",
      // An editable element inside the scrolled area (not a hidden textarea
      // beside it): screen readers read it, and the keyboard reaches it.
      inputStyle: "contenteditable",
      readOnly: true,
      lineNumbers: true,
      gutters: ["CodeMirror-linenumbers", "CodeMirror-foldgutter"],
      foldGutter: true,
      foldOptions: {
        rangeFinder: (cm, start) => this.rangeAt(start.line),
        widget: (from, to) => this.widget(from, to),
      },
      screenReaderLabel: "NAS: the assembler text of the program",
      keyMap: tabLeavesKeyMap,
      extraKeys: { "Ctrl-Q": (cm) => cm.foldCode(cm.getCursor()) },
    });
    this.linked = new LineMarks(this.cm, "linked-line");
    reportLines(this.cm, "nas-line");
  }

  show(nas, entries) {
    this.map = new LineMap(entries);
    this.cm.setValue(nas);
    this.sections = findSections(this.cm, this.map.lastMappedNasLine());
    this.fold(this.folded);
  }

  // Folds (or unfolds) the sections that belong to no source line.
  fold(folded) {
    this.folded = folded;
    this.cm.operation(() => {
      for (const s of this.sections)
        this.cm.foldCode(CodeMirror.Pos(s.first, 0), null, folded ? "fold" : "unfold");
    });
  }

  // Unfolds the section that holds `line` (1-based), so that its marks show.
  reveal(line) {
    const s = this.sections.find((section) => line - 1 > section.first && line - 1 <= section.last);
    if (s) this.cm.foldCode(CodeMirror.Pos(s.first, 0), null, "unfold");
  }

  rangeAt(line) {
    const s = this.sections.find((section) => section.first === line);
    if (!s) return undefined;
    return {
      from: CodeMirror.Pos(s.first, this.cm.getLine(s.first).length),
      to: CodeMirror.Pos(s.last, this.cm.getLine(s.last).length),
    };
  }

  widget(from, to) {
    const s = this.sections.find((section) => section.first === from.line);
    const element = document.createElement("span");
    element.className = "CodeMirror-foldmarker nas-fold";
    const hidden = to.line - from.line;
    element.textContent = `${s ? s.label : "lines"}: ${hidden} line${hidden === 1 ? "" : "s"} \u2026`;
    element.title = "Show these lines (or Ctrl-Q on the line)";
    return element;
  }
}

// After the program's last line of its own come the data section (its
// variables and strings) and then the runtime library, which begins with a
// comment or a label.
function findSections(cm, lastMapped) {
  const count = cm.lineCount();
  const blank = (i) => cm.getLine(i).trim() === "";
  let library = lastMapped;
  while (library < count && !LIBRARY_START.test(cm.getLine(library))) library++;
  const sections = [];
  // A fold hides the lines after the one it starts on, so it starts on the
  // (blank) line before the section: a one-line data section folds too.
  const add = (first, last, label) => {
    while (first <= last && blank(first)) first++;
    while (last >= first && blank(last)) last--;
    if (first > 0 && last >= first) sections.push({ first: first - 1, last, label });
  };
  add(lastMapped, library - 1, "data section");
  add(library, count - 1, "runtime library");
  return sections;
}
