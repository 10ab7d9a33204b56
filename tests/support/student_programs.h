// Student programs with one to three typical mistakes, and what
// `tavo-run --check PROG.TVS` shows for them: written by hand from the
// compiler's rules (each program's first compilation derived message by
// message, for the number of messages folded) and the presentation's rules
// (the error of each mistake at the mistake, the fix-it under it, the
// note, the messages that follow from it folded).
//
// The frontend tests compare tavo-run's output with it; the library tests
// apply every fix-it shown.
#pragma once

#include <string>
#include <vector>

#include "library/hints.h"

namespace student_programs {

struct Case {
    std::string name;
    std::vector<std::string> lines; // of PROG.TVS, each ended with CR LF
    std::string shown;              // tavo-run --check --color=never PROG.TVS, standard error
    int status = 1;
};

inline std::string note_of(const std::string& title)
{
    for (const tavo::Habit& h : tavo::habits())
        if (h.title == title)
            return std::string(h.note);
    return "(no habit titled " + title + ")";
}

inline std::string source_of(const Case& c)
{
    std::string text;
    for (const std::string& line : c.lines)
        text += line + "\r\n";
    return text;
}

inline std::vector<Case> cases()
{
    const std::string assign = note_of("`:=` for assignment"), not_equal = note_of("`<>` for not equal"),
                      equals = note_of("`=` in a condition"), quotes = note_of("`\"` for strings"),
                      line_end = note_of("no `;` at the end of a line"), before_else = note_of("no `;` before `ELSE`"),
                      before_end = note_of("no `;` before `END` or `UNTIL`"), plus = note_of("`++` and `--`"),
                      empty = note_of("an empty statement"), div = note_of("`DIV` and `MOD`");
    return {
        {"three habits of Pascal and C, all in one round",
         {"PROGRAM p; VAR x: INTEGER;", "BEGIN", "  x := 5;", "  IF x <> 3 THEN WRITELN(x);",
          "  IF x = 5 THEN WRITELN(1);", "END."},
         // E247 3:5, E245 3:6, E236 3:8, E223 3:9, E123 4:3, E874 4:6: all
         // from the `:=`, which ends the main block early.
         "PROG.TVS:3:5: error: =, +=, -=, *=, /= or %= expected [E247]\n"
         "  x := 5;\n"
         "    ^~\n"
         "    =\n"
         "PROG.TVS:3:5: note: " +
             assign +
             "\n"
             "PROG.TVS:3:5: note: 5 further messages follow from this one\n"
             "PROG.TVS:4:8: error: Incorrect token [E245]\n"
             "  IF x <> 3 THEN WRITELN(x);\n"
             "       ^~\n"
             "       !=\n"
             "PROG.TVS:4:8: note: " +
             not_equal +
             "\n"
             "PROG.TVS:5:8: error: In an IF instruction must be ==, >=, <=, !=, > or < [E564]\n"
             "  IF x = 5 THEN WRITELN(1);\n"
             "       ^\n"
             "       ==\n"
             "PROG.TVS:5:8: note: " +
             equals + "\n"},
        {"a missing ; at the end of a line, at the end of the word it should follow",
         {"PROGRAM p; VAR a: INTEGER;", "BEGIN", "  a = 1", "  WRITELN(a);", "END."},
         // E236 4:3 (WRITELN taken for the ;), E223 4:10, E123 4:11, E874 4:12.
         "PROG.TVS:3:8: error: ; expected [E236]\n"
         "  a = 1\n"
         "       ^\n"
         "       ;\n"
         "PROG.TVS:3:8: note: " +
             line_end +
             "\n"
             "PROG.TVS:3:8: note: 3 further messages follow from this one\n"},
        {"double quotes, then the ; missing before ELSE",
         {"PROGRAM p; VAR x: INTEGER;", "BEGIN", "  IF x == 0 THEN", "    WRITELN(\"zero\")", "  ELSE", "    x = 1;",
          "END."},
         // E103 4:13, E245 4:13, E235 4:14, E103 4:18, E236 4:18, E223 4:19,
         // E123 5:3, E874 6:5: all gone once the quotes are single ones.
         "PROG.TVS:4:13: error: Unknown character [E103]\n"
         "    WRITELN(\"zero\")\n"
         "            ^~~~~~\n"
         "            '    '\n"
         "PROG.TVS:4:13: note: " +
             quotes +
             "\n"
             "PROG.TVS:4:13: note: 7 further messages follow from this one\n"
             "PROG.TVS:4:20: error: ; expected [E236]\n"
             "    WRITELN(\"zero\")\n"
             "                   ^\n"
             "                   ;\n"
             "PROG.TVS:4:20: note: " +
             before_else + "\n"},
        {"x++ and a misspelt name",
         {"PROGRAM p; VAR count, total: INTEGER;", "BEGIN", "  count++;", "  totl = count * 2;", "  WRITELN(total);",
          "END."},
         // E247 3:8, E245 3:10, E236 4:3, E223 4:8, E123 4:10, E874 4:16.
         "PROG.TVS:3:3: error: =, +=, -=, *=, /= or %= expected [E247]\n"
         "  count++;\n"
         "  ^~~~~~~\n"
         "  INC(count)\n"
         "PROG.TVS:3:3: note: " +
             plus +
             "\n"
             "PROG.TVS:3:3: note: 5 further messages follow from this one\n"
             "PROG.TVS:4:3: error: Symbol not defined: 'totl' [E266]\n"
             "  totl = count * 2;\n"
             "  ^~~~\n"
             "  total\n"
             "PROG.TVS:4:3: note: did you mean 'total'?\n"},
        {"a misspelt statement, then the ; missing before END",
         {"PROGRAM p; VAR n: INTEGER;", "BEGIN", "  READLN(n);", "  WRITLN(n);", "  n = n + 1", "END."},
         // E266 4:3, E247 4:9, E236 4:11, E223 4:12, E123 5:3, E874 5:5.
         "PROG.TVS:4:3: error: Symbol not defined: 'WRITLN' [E266]\n"
         "  WRITLN(n);\n"
         "  ^~~~~~\n"
         "  WRITELN\n"
         "PROG.TVS:4:3: note: did you mean 'WRITELN'?\n"
         "PROG.TVS:4:3: note: 5 further messages follow from this one\n"
         "PROG.TVS:5:12: error: ; expected [E236]\n"
         "  n = n + 1\n"
         "           ^\n"
         "           ;\n"
         "PROG.TVS:5:12: note: " +
             before_end + "\n"},
        {"a FOR with :=, and its stepping in the same round",
         {"PROGRAM p; VAR i, total: INTEGER;", "BEGIN", "  total = 0;", "  FOR i := 1 TO 10 DO", "    total += i;",
          "  WRITELN(total);", "END."},
         // E145 4:9, E245 4:10, E198 4:12, E245 4:14, E593 4:17, E269 4:20,
         // E223 4:20, E123 5:5, E874 5:11.
         "PROG.TVS:4:7: warning: FOR steps i before the body: the body runs 10 times, with i = 2 to 11 [W1]\n"
         "  FOR i := 1 TO 10 DO\n"
         "      ^\n"
         "PROG.TVS:4:7: note: TAVO's FOR steps i before every pass, the first one included: for i = 1 to 10 in the "
         "body write FOR i = 0 TO 9\n"
         "PROG.TVS:4:9: error: = expected [E145]\n"
         "  FOR i := 1 TO 10 DO\n"
         "        ^~\n"
         "        =\n"
         "PROG.TVS:4:9: note: " +
             assign +
             "\n"
             "PROG.TVS:4:9: note: 8 further messages follow from this one\n"},
        {"an empty statement, then DIV",
         {"PROGRAM p; VAR a, b: INTEGER;", "BEGIN", "  READLN(a);;", "  b = a DIV 2;", "  WRITELN(b);", "END."},
         // E223 3:13, E123 4:3, E874 4:5.
         "PROG.TVS:3:13: error: END expected [E223]\n"
         "  READLN(a);;\n"
         "            ^\n"
         "            -\n"
         "PROG.TVS:3:13: note: " +
             empty +
             "\n"
             "PROG.TVS:3:13: note: 2 further messages follow from this one\n"
             "PROG.TVS:4:9: error: ; expected [E236]\n"
             "  b = a DIV 2;\n"
             "        ^~~\n"
             "        /\n"
             "PROG.TVS:4:9: note: " +
             div + "\n"},
        {"a ) left out, then a THEN",
         {"PROGRAM p; VAR x: INTEGER;", "BEGIN", "  READLN(x;", "  IF x > 2", "    WRITELN(x);", "END."},
         // E574 3:11, E574 4:3, E247 4:8, E236 5:5 go with the `)`; E223
         // 5:12, E123 5:13, E874 5:14 are still there without it, and go
         // with the THEN.
         "PROG.TVS:3:11: error: ) expected [E574]\n"
         "  READLN(x;\n"
         "          ^\n"
         "          )\n"
         "PROG.TVS:3:11: note: 3 further messages follow from this one\n"
         "PROG.TVS:4:11: error: After IF must be THEN [E196]\n"
         "  IF x > 2\n"
         "          ^\n"
         "           THEN\n"
         "PROG.TVS:4:11: note: 3 further messages follow from this one\n"},
        {"a misspelt END, then a string that runs over its line's end",
         {"PROGRAM p; VAR n: INTEGER;", "BEGIN", "  WHILE n < 3 DO", "  BEGIN", "    n += 1;", "  EDN;",
          "  WRITELN('done);", "END."},
         // E266 6:3, E130 7:18, E245 8:1, E235 8:1, E236 8:4, E223 9:1, E165
         // 9:1, E223 9:1, E123 9:1: only E165 goes with the END; the rest
         // (each E223 alike) with the string.
         "PROG.TVS:6:3: error: Symbol not defined: 'EDN' [E266]\n"
         "  EDN;\n"
         "  ^~~\n"
         "  END\n"
         "PROG.TVS:6:3: note: did you mean 'END'?\n"
         "PROG.TVS:6:3: note: 1 further message follows from this one\n"
         "PROG.TVS:7:18: error: String over lineend is not allowed [E130]\n"
         "  WRITELN('done);\n"
         "                 ^\n"
         "PROG.TVS:7:18: note: 6 further messages follow from this one\n"},
    };
}

} // namespace student_programs
