// A ';' that is missing: the compiler notices it at the word after the gap,
// often on the next line, and takes that word for the ';'. Shown where GCC
// and Clang put "expected ';'", at the end of the word it should follow.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "library/compiler.h"
#include "library/source_text.h"

namespace tavo {

// Where the ';' that `d` asks for belongs (the offset just after the word
// it should follow), when `d` asks for one that is missing there. `at` is
// the index of the word at the message's place (words.size() at the end).
std::optional<std::size_t> missing_semicolon(const Diagnostic& d, const std::vector<Word>& words, std::size_t at);

} // namespace tavo
