// "Did you mean ...": for a name that is not declared, the declared name or
// the statement it was most likely meant to be (a letter missing, one too
// many, two swapped, one wrong), and for a type that is not one, the type.
#pragma once

#include <string>
#include <vector>

#include "library/compiler.h"
#include "library/source_text.h"

namespace tavo {

// The one name closest to the word words[at] where `d` reports it, or "" when
// no name is close or several are equally close. A statement keyword is a
// candidate where a statement begins.
std::string suggested_name(const Diagnostic& d, const std::vector<Word>& words, std::size_t at,
                           const std::vector<Symbol>& symbols);

} // namespace tavo
