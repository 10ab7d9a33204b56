// The compiler's line map both ways: which NAS lines a source line produced,
// and which source line a NAS line belongs to (0: none, such as the runtime
// library and the data section).
export class LineMap {
  constructor(entries = []) {
    this.sourceOf = new Map();
    this.nasOf = new Map();
    for (const { nas_line: nas, source_line: source } of entries) {
      this.sourceOf.set(nas, source);
      if (!this.nasOf.has(source)) this.nasOf.set(source, []);
      this.nasOf.get(source).push(nas);
    }
  }

  nasLines(sourceLine) {
    return this.nasOf.get(sourceLine) || [];
  }

  sourceLine(nasLine) {
    return this.sourceOf.get(nasLine) || 0;
  }

  lastMappedNasLine() {
    let last = 0;
    for (const nas of this.sourceOf.keys()) last = Math.max(last, nas);
    return last;
  }
}
