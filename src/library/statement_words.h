// Statements as the tokens show them, without a parse: where one begins and
// ends. Used on programs with mistakes, so every walk stops at the words that
// end a block whatever stood before them.
#pragma once

#include <cstddef>
#include <vector>

#include "library/source_text.h"

namespace tavo {

// ';', BEGIN, THEN, ELSE, DO or REPEAT: a statement may follow.
bool opens_statement(const Word& w);
// END, ELSE or UNTIL: the statement before has ended.
bool closes_statement(const Word& w);
bool is_comparison(const Word& w);

// Whether word `at` stands inside a BEGIN ... END block.
bool in_block(const std::vector<Word>& words, std::size_t at);

// The first word of the statement that holds word `at`: after the nearest
// word that opens a statement (none of them stands inside parentheses).
std::size_t statement_start(const std::vector<Word>& words, std::size_t at);

// One past the last word of the statement that begins at word `first`
// (its ';' included): a BEGIN block to its END, an IF with its ELSE part,
// a loop with its body.
std::size_t statement_end(const std::vector<Word>& words, std::size_t first);

// The first word from `from` on that is `text`, outside parentheses and
// before the statement ends (';', BEGIN, END, ELSE, UNTIL, also inside
// parentheses a mistake left open); words.size() if none.
std::size_t find_in_statement(const std::vector<Word>& words, std::size_t from, const char* text);

} // namespace tavo
