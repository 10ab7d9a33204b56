// The JSON body of a request, nested at most kDeepestNesting deep: deeper
// nesting is refused as soon as it is met, before it is built (a body of
// nothing but "[" would otherwise cost tens of times its size).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace play {

inline constexpr int kDeepestNesting = 16;

// The value; nullopt with `error` set when the text is not JSON (a number
// out of range such as 1e400 included) or is nested too deep.
std::optional<nlohmann::json> read_json_body(const std::string& text, std::string& error);

} // namespace play
