#include "library/hints.h"

namespace tavo {

std::string hint_for(const Diagnostic&, std::string_view) { return {}; }

} // namespace tavo
