// The habits from other languages (hints.h names them and their notes),
// found over the whole token stream rather than at a message's column: each
// where it stands, with the repair it asks for. Found this way, every habit
// of a program is known at once, also where the compiler never read after an
// earlier mistake, and a message that one of them causes can be shown on it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "library/byte_edit.h"
#include "library/compiler.h"
#include "library/source_text.h"

namespace tavo {

struct HabitSpot {
    std::string_view title; // as in habits()
    std::size_t begin = 0;  // the bytes that show the habit
    std::size_t end = 0;
    std::vector<ByteFix> fixes; // none where the repair is not one obvious text
};

// The habits in `words` (the tokens of `text`), in source order. Names
// that the program declares (a variable called `and`) are no habit.
std::vector<HabitSpot> find_habits(const std::vector<Word>& words, const SourceText& text,
                                   const std::vector<Symbol>& symbols);

// The note of the habit of that title.
std::string habit_note(std::string_view title);

} // namespace tavo
