// Source lines and NAS lines linked through the line map: pointing at a
// line in either view marks the source line and all the NAS lines it
// produced, in both views. Hovering marks for as long as the mouse stays;
// the cursor's line stays marked.
import { on } from "./events.js";

export function linkViews(editor, nas) {
  let selected = { side: "", line: 0 };

  const mark = ({ side, line }, scroll) => {
    const sourceLine = side === "source" ? line : side === "nas" ? nas.map.sourceLine(line) : 0;
    const nasLines = sourceLine ? nas.map.nasLines(sourceLine) : [];
    editor.linked.set(sourceLine ? [sourceLine] : [], { scroll: scroll && side === "nas" });
    nas.linked.set(nasLines, { scroll: scroll && side === "source" });
  };

  const follow = (side) => ({ line, sticky }) => {
    if (sticky) selected = { side, line };
    mark(line ? { side, line } : selected, true);
  };
  on("source-line", follow("source"));
  on("nas-line", follow("nas"));
  // A new line map: the selection marks its new lines.
  on("compiled", () => mark(selected, false));
}
