// The example programs of the page's menu: every NAME.TVS of a folder, with
// NAME.in as the input it expects.
#pragma once

#include <string>

namespace play {

// The JSON array GET /api/examples answers with, sorted by name:
// [{"name": "GUESS", "source": "...", "input": "..."}, ...].
std::string examples_json(const std::string& folder);

} // namespace play
