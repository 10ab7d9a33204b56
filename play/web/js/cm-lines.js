// What the source editor and the NAS view share: marking whole lines, and
// telling which line the cursor is on or the mouse points at.
/* global CodeMirror */
import { emit } from "./events.js";

// A set of lines (1-based) drawn with one class; set() replaces the set.
export class LineMarks {
  constructor(cm, className) {
    this.cm = cm;
    this.className = className;
    this.handles = [];
  }

  set(lines, { scroll = false } = {}) {
    this.cm.operation(() => {
      for (const handle of this.handles) this.cm.removeLineClass(handle, "wrap", this.className);
      this.handles = [];
      for (const line of lines) {
        const handle = this.cm.addLineClass(line - 1, "wrap", this.className);
        if (handle) this.handles.push(handle);
      }
    });
    if (scroll && lines.length > 0) scrollIntoViewIfHidden(this.cm, lines[0] - 1, lines[lines.length - 1] - 1);
  }
}

function scrollIntoViewIfHidden(cm, first, last) {
  const view = cm.getScrollInfo();
  const top = cm.heightAtLine(first, "local");
  const bottom = cm.heightAtLine(last + 1, "local");
  if (top >= view.top && bottom <= view.top + view.clientHeight) return;
  cm.scrollIntoView({ from: CodeMirror.Pos(first, 0), to: CodeMirror.Pos(last, 0) }, 24);
}

// Emits `eventName` with { line, sticky: true } when the cursor moves to
// another line, and { line, sticky: false } while the mouse points at a line
// (line 0 when it leaves).
export function reportLines(cm, eventName) {
  let cursorLine = 0;
  let hoverLine = 0;
  cm.on("cursorActivity", () => {
    const line = cm.getCursor().line + 1;
    if (line === cursorLine) return;
    cursorLine = line;
    emit(eventName, { line, sticky: true });
  });
  cm.on("focus", () => emit(eventName, { line: cm.getCursor().line + 1, sticky: true }));
  const area = cm.getWrapperElement();
  area.addEventListener("mousemove", (event) => {
    const pos = cm.coordsChar({ left: event.clientX, top: event.clientY }, "window");
    const line = pos.outside ? 0 : pos.line + 1;
    if (line === hoverLine) return;
    hoverLine = line;
    emit(eventName, { line, sticky: false });
  });
  area.addEventListener("mouseleave", () => {
    hoverLine = 0;
    emit(eventName, { line: 0, sticky: false });
  });
}

// Tab indents in an editor, but after Esc the next Tab or Shift-Tab leaves
// it, so that the page can be used without a mouse.
export function keyboardExit(cm) {
  let leaving = false;
  cm.on("keydown", (instance, event) => {
    if (event.key !== "Tab") leaving = event.key === "Escape";
  });
  cm.on("blur", () => (leaving = false));
  return () => leaving;
}

// The key map of an editor whose Tab and Shift-Tab the browser gets when
// the editor's own binding passes them on (see keyboardExit).
export const tabLeavesKeyMap = { Tab: false, "Shift-Tab": false, fallthrough: "default" };
