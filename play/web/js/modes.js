// Syntax colours for TAVO sources and for the NASM text the compiler writes,
// as CodeMirror 5 simple modes (the addon mode/simple.js).
/* global CodeMirror */

const words = (list) => new RegExp("(?:" + list.join("|") + ")\\b", "i");

CodeMirror.defineSimpleMode("tavo", {
  start: [
    // Comments do not nest: the first } ends one, also across lines.
    { regex: /\{/, token: "comment", next: "comment" },
    // A string has no escapes and ends on its line.
    { regex: /'[^']*'/, token: "string" },
    { regex: /'[^']*$/, token: "error" },
    { regex: words(["PROGRAM", "PROCEDURE", "BEGIN", "END", "VAR", "CONST", "IF", "THEN", "ELSE",
                    "REPEAT", "UNTIL", "WHILE", "DO", "FOR", "TO", "DOWNTO"]), token: "keyword" },
    { regex: words(["LONGINT", "INTEGER", "SHORTINT", "WORD", "BYTE"]), token: "type" },
    { regex: words(["WRITE", "WRITELN", "READLN", "CLRSCR", "GOTOXY", "WHEREX", "WHEREY",
                    "ADD", "SUB", "INC", "DEC"]), token: "builtin" },
    { regex: words(["TRUE", "FALSE"]), token: "atom" },
    { regex: /\d+/, token: "number" },
    // Forms of other languages that TAVO reads otherwise: = assigns, != differs.
    { regex: /:=|<>/, token: "error" },
    { regex: /[-+*/%=<>!]=?/, token: "operator" },
    { regex: /[A-Za-z_][A-Za-z0-9_]*/, token: "variable" },
    { regex: /["#$&?@[\]\\^`|~}]|[^\x00-\x7f]/, token: "error" },
  ],
  comment: [
    { regex: /[^}]*\}/, token: "comment", next: "start" },
    { regex: /.*/, token: "comment" },
  ],
  meta: { lineComment: null },
});

CodeMirror.defineSimpleMode("tavo-nas", {
  start: [
    { regex: /;.*/, token: "comment" },
    { regex: /'[^']*'/, token: "string" },
    { regex: /^[A-Za-z_.][\w.]*:/, token: "def" },
    { regex: words(["BITS", "ORG", "DB", "DW", "DD", "BYTE", "WORD", "DWORD"]), token: "keyword" },
    { regex: /\b(?:E?[ABCD]X|[ABCD][HL]|E?[SD]I|E?[BS]P|[CDEFGS]S)\b/i, token: "variable-2" },
    { regex: /\b\d[\dA-F]*H?\b/i, token: "number" },
    { regex: /^\s*[A-Za-z]+/, token: "builtin" },
    { regex: /[A-Za-z_][\w]*/, token: "variable" },
  ],
});
