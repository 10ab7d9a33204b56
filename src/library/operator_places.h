// Where the operator of each arithmetic routine's CALL stands in the source.
//
// Expressions compile to stack code in postfix order: an operator's CALL
// follows the code of its right operand, which the parser writes while the
// right operand's first token is current, and in the source that token
// follows the operator, with only signs and opening parentheses between
// them. So the code written before a CALL tells where its right operand
// starts, and the tokens before that start lead back to the operator.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "library/compiler.h"
#include "scanner/token.h"

namespace tavo {

// A token as the parser read it, with the number of NAS lines written
// before.
struct ReadToken {
    TokenType type;
    Position at;
    std::size_t nas_lines_before = 0;
};

// For every line of `nas`: where the operator of a CALL of _add_, _sub_,
// _mul_, _div_ or _mod_ stands; {0, 0} for every other line and where the
// code does not tell.
std::vector<Position> operator_places(std::string_view nas, const std::vector<ReadToken>& tokens);

} // namespace tavo
