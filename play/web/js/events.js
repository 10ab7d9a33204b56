// The page's panels talk through one event target, so that a new panel
// (a stepper, a trace table) can listen without the others knowing it.
//
//   "compiled"  detail: { source, name, result }   an /api/compile or /api/run answer
//   "ran"       detail: { source, input, result }  an /api/run answer with "run"
//   "source-line" detail: { line, sticky }  a source line pointed at (hover) or selected (sticky)
//   "nas-line"    detail: { line, sticky }  the same for a NAS line
// Lines are 1-based; line 0 means none.
export const events = new EventTarget();

export function emit(name, detail) {
  events.dispatchEvent(new CustomEvent(name, { detail }));
}

export function on(name, handler) {
  events.addEventListener(name, (event) => handler(event.detail));
}
