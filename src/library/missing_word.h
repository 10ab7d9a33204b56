// A word that is missing: a ';', the THEN of an IF, the DO of a loop, a
// closing ')'. The compiler notices it at the word after the gap (often on
// the next line) and takes that word for the missing one; shown where GCC
// and Clang put "expected ';'", at the end of the word it should follow,
// with the word as the fix-it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "library/compiler.h"
#include "library/source_text.h"

namespace tavo {

struct MissingWord {
    std::size_t at = 0; // just after the word it should follow
    std::string text;   // to insert there: ";", " THEN", " DO", ")"
};

// The word that `d` asks for, when it is missing there. `at` is the index
// of the word at the message's place (words.size() at the end of the text)
// in `words`, the tokens of `text`.
std::optional<MissingWord> missing_word(const Diagnostic& d, const std::vector<Word>& words, std::size_t at,
                                        const SourceText& text);

} // namespace tavo
