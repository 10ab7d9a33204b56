// A compilation's messages in the form that people and editors know from GCC
// and Clang:
//
//   PROG.TVS:4:9: error: ; expected [E236]
//     x = 1 ELSE x = 2;
//           ^
//   PROG.TVS:4:9: note: in TAVO the statement before ELSE keeps its `;` ...
//
// A fatal message without a place reads `PROG.TVS: fatal error: Could not
// open file [F101]`. Colour, when asked for, uses GCC's default colours.
#pragma once

#include <string>
#include <string_view>

#include "library/compiler.h"

namespace tavorun {

enum class Colour { kAuto, kNever, kAlways };

// Whether to colour text for standard error: for kAuto, only on a terminal
// whose TERM is not "dumb", as GCC decides.
bool use_colour(Colour colour);

class DiagnosticPrinter {
public:
    // `file` is the source's name as the user gave it; `source` its bytes.
    DiagnosticPrinter(std::string file, std::string_view source, bool colour);

    // Every message of the compilation with its source line, caret and note,
    // and the notes on the whole file (lone LFs taken as line ends, the stop
    // after the 25th error).
    std::string compilation(const tavo::Compilation& compilation) const;

    // One message.
    std::string diagnostic(const tavo::Diagnostic& d) const;

    // A runtime error of the program at `line` (0: not known) and `column`:
    // "PROG.TVS:6:13: runtime error: TEXT" with the source line and caret.
    std::string runtime_error(long line, long column, std::string_view text) const;

private:
    std::string locus(long line, long column) const;
    std::string paint(std::string_view text, const char* colour) const;
    std::string excerpt(long line, long column) const;
    std::string note(long line, long column, std::string_view text) const;

    std::string file_;
    std::string_view source_;
    bool colour_;
};

} // namespace tavorun
