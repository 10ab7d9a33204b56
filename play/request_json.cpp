#include "request_json.h"

namespace play {

namespace {

using json = nlohmann::json;

struct TooDeep {};

// "[json.exception.parse_error.101] parse error at ...": the text after the tag.
std::string without_tag(const std::string& what)
{
    const std::size_t end_of_tag = what.find("] ");
    return end_of_tag == std::string::npos ? what : what.substr(end_of_tag + 2);
}

} // namespace

std::optional<json> read_json_body(const std::string& text, std::string& error)
{
    // Called as each array or object starts, at the depth of what holds it.
    const json::parser_callback_t refuse_deep = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= kDeepestNesting)
            throw TooDeep{};
        return true;
    };
    try {
        return json::parse(text, refuse_deep);
    } catch (const TooDeep&) {
        error = "it is nested more than " + std::to_string(kDeepestNesting) + " deep";
    } catch (const json::exception& e) {
        error = without_tag(e.what());
    }
    return std::nullopt;
}

} // namespace play
