// Sources shared by the library's tests.
#pragma once

#include <initializer_list>
#include <string>

// The lines, each ended by `end` (CR LF unless told).
inline std::string lines(std::initializer_list<const char*> text_lines, const char* end = "\r\n")
{
    std::string text;
    for (const char* line : text_lines)
        text += std::string(line) + end;
    return text;
}

// A procedure with a local that hides a global, a constant, a call and a
// REPEAT loop: line numbers in the comments.
inline const std::string procedure_program = lines({
    "PROGRAM p;",       // 1
    "VAR g: LONGINT;",  // 2
    "CONST k = 6 * 7;", // 3
    "PROCEDURE bump;",  // 4
    "VAR g: LONGINT;",  // 5
    "BEGIN",            // 6
    "  g = k;",         // 7
    "  INC(g);",        // 8
    "END;",             // 9
    "BEGIN",            // 10
    "  bump;",          // 11
    "  g = 1;",         // 12
    "  REPEAT",         // 13
    "    g += 1;",      // 14
    "  UNTIL g == 3;",  // 15
    "END.",             // 16
});
