// The value of an expression that holds only numbers, constants, TRUE and
// FALSE, computed as the program would compute it (32-bit arithmetic that
// wraps; / and % truncate).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "library/source_text.h"

namespace tavo {

// For each word, the value of the constant it names, if it names one.
using ConstantOf = std::vector<std::optional<std::int32_t>>;

// The value of the words [first, last), or none when they are not such an
// expression, or it divides by zero (or -2147483648 by -1, which stops the
// program too).
std::optional<std::int32_t> constant_value(const std::vector<Word>& words, std::size_t first, std::size_t last,
                                           const ConstantOf& constants);

} // namespace tavo
