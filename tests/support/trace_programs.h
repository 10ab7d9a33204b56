// Small programs whose trace tables the tests write by hand: shared by the
// tests of tavo-run --trace and of the playground's /api/trace.
#pragma once

#include <initializer_list>
#include <string>

namespace trace_programs {

// A source in DOS text: every line ended by CR LF.
inline std::string dos_lines(std::initializer_list<const char*> source_lines)
{
    std::string text;
    for (const char* line : source_lines)
        text += std::string(line) + "\r\n";
    return text;
}

inline const std::string for_loop = dos_lines({
    "PROGRAM t;",          // 1
    "VAR i, s: LONGINT;",  // 2
    "BEGIN",               // 3
    "  FOR i = 1 TO 3 DO", // 4
    "    s += i;",         // 5
    "  WRITELN(s);",       // 6
    "END.",                // 7
});

inline const std::string procedure_twice = dos_lines({
    "PROGRAM p;",          // 1
    "VAR total: LONGINT;", // 2
    "PROCEDURE add3;",     // 3
    "VAR k: LONGINT;",     // 4
    "BEGIN",               // 5
    "  k += 3;",           // 6
    "  total += k;",       // 7
    "END;",                // 8
    "BEGIN",               // 9
    "  add3;",             // 10
    "  add3;",             // 11
    "  WRITELN(total);",   // 12
    "END.",                // 13
});

inline const std::string reading = dos_lines({
    "PROGRAM i;",         // 1
    "VAR x, y: LONGINT;", // 2
    "BEGIN",              // 3
    "  READLN(x);",       // 4
    "  READLN(y);",       // 5
    "  WRITELN(x + y);",  // 6
    "END.",               // 7
});

} // namespace trace_programs
