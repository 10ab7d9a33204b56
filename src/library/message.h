// A message as the front ends present it (tavo-run, tavo-lsp, the page):
// the compiler's errors, moved to the mistake where that is known, with
// their notes and fix-its, and the warnings on the language's traps. What
// `tavo NAME` writes is never changed by any of it.
#pragma once

#include <string>
#include <vector>

#include "library/compiler.h"

namespace tavo {

enum class Severity { Error, Fatal, Warning };

// Replaces the bytes from `start` up to `end` (exclusive; equal for an
// insertion) with `text`. Positions are the compiler's (1-based line and
// byte column, lone LFs counted as line ends).
struct Edit {
    Position start;
    Position end;
    std::string text;
};

struct Fix {
    std::string title;
    bool preferred = false; // the one obvious repair
    std::vector<Edit> edits;
    // Instead of edits: every line end of the text becomes CR LF (the edit
    // of the whole text is left to the front end, which holds the text).
    bool line_ends_to_crlf = false;
};

struct Message {
    Severity severity = Severity::Error;
    std::string code; // "E236", "F446", "W1"
    Position start;   // 0, 0 for a fatal message without a place
    Position end;     // exclusive; equal to start for a place between two bytes
    std::string text; // the compiler's text, or the warning's
    std::string name; // the name the message is about, shown after the text in quotes, or ""
    std::string note; // what to do instead, or ""
    int folded = 0;   // messages of the compilation that follow from this one and are not shown
    std::vector<Fix> fixes;
    std::string anchor;  // of the message in docs/messages.md
    std::string warning; // a warning's name, as -Wno-NAME takes it
};

} // namespace tavo
