// Notes on habits from other languages that a message may come from.
#pragma once

#include <string>
#include <string_view>

#include "library/compiler.h"

namespace tavo {

// The note for this diagnostic of this source, or an empty text.
std::string hint_for(const Diagnostic& d, std::string_view source);

} // namespace tavo
