// The JSON body of a request, read for what the endpoints use: the fields
// of the top-level object. Nothing deeper is built (a nested value keeps
// only its kind, so that "must be a string" can be said), and nesting
// deeper than kDeepestNesting is refused before it costs anything.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace play {

inline constexpr int kDeepestNesting = 16;

// The top-level value (an object with its fields, or the kind of any other
// value); nullopt with `error` set when the text is not JSON or is nested
// too deep.
std::optional<nlohmann::json> read_json_body(const std::string& text, std::string& error);

} // namespace play
