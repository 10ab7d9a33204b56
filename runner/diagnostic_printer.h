// A compilation's messages in the form that people and editors know from GCC
// and Clang: the place, the source line with a caret under the mistake (and
// tildes under the rest of what it marks), the fix-it line under that, and
// the notes:
//
//   PROG.TVS:4:8: error: ; expected [E236]
//     x = 1 ELSE x = 2;
//          ^
//          ;
//   PROG.TVS:4:8: note: in TAVO the statement before ELSE keeps its `;` ...
//
// A fatal message without a place reads `PROG.TVS: fatal error: Could not
// open file [F101]`. Colour, when asked for, uses GCC's default colours.
#pragma once

#include <string>
#include <string_view>

#include "library/compiler.h"
#include "library/message.h"
#include "library/presentation.h"

namespace tavorun {

enum class Colour { kAuto, kNever, kAlways };

// Whether to colour text for standard error: for kAuto, only on a terminal
// whose TERM is not "dumb", as GCC decides.
bool use_colour(Colour colour);

class DiagnosticPrinter {
public:
    // `file` is the source's name as the user gave it; `source` its bytes.
    DiagnosticPrinter(std::string file, std::string_view source, bool colour);

    // The messages as the library presents them, and a note where they
    // stop early: after the 25th error when `compilation` stopped there and
    // all its messages are shown, or at the last mistake looked for.
    std::string messages(const tavo::Presentation& shown, const tavo::Compilation& compilation, bool all_shown) const;

    // One message with its source line, fix-it and notes (its own note
    // only `with_note`).
    std::string message(const tavo::Message& m, bool with_note = true) const;

    // A runtime error of the program at `line` (0: not known) and `column`:
    // "PROG.TVS:6:13: runtime error: TEXT" with the source line and caret.
    std::string runtime_error(long line, long column, std::string_view text) const;

private:
    std::string locus(tavo::Position at) const;
    std::string paint(std::string_view text, const char* colour) const;
    std::string excerpt(const tavo::Message& m) const;
    std::string note(tavo::Position at, std::string_view text) const;

    std::string file_;
    std::string_view source_;
    bool colour_;
};

} // namespace tavorun
