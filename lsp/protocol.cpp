/*
 * Turns JSON parameters into checked values, and positions back into JSON for the answers. Request
 * parameters are read strictly: the typed readers build on one another and throw RequestError with
 * InvalidParams, which the caller turns into a response or a log line. Client capabilities are
 * read leniently instead, so a missing or mistyped one leaves a default and cannot fail the
 * handshake.
 */
#include "protocol.h"

#include <limits>

namespace tavo::lsp {

// The result refers into the object passed in and is valid only as long as that lives. A member
// that is present but null is returned like any other; the typed readers reject it.
const json& member(const json& object, const char* key)
{
    if (!object.is_object())
        throw RequestError(error_code::InvalidParams, std::string("expected an object holding \"") + key + "\"");
    auto it = object.find(key);
    if (it == object.end())
        throw RequestError(error_code::InvalidParams, std::string("\"") + key + "\" is missing");
    return *it;
}

std::string string_member(const json& object, const char* key)
{
    const json& value = member(object, key);
    if (!value.is_string())
        throw RequestError(error_code::InvalidParams, std::string("\"") + key + "\" is not a string");
    return value.get<std::string>();
}

long integer_member(const json& object, const char* key)
{
    const json& value = member(object, key);
    // Unsigned must be tested first, because the library's is_number_integer also holds for
    // unsigned values. One too large for long is clamped to the largest long instead of wrapping
    // to a negative number. A fraction such as 3.0 is refused.
    if (value.is_number_unsigned())
        return static_cast<long>(
            std::min<json::number_unsigned_t>(value.get<json::number_unsigned_t>(), std::numeric_limits<long>::max()));
    if (value.is_number_integer())
        return static_cast<long>(value.get<json::number_integer_t>());
    throw RequestError(error_code::InvalidParams, std::string("\"") + key + "\" is not an integer");
}

TextPosition position_of(const json& position)
{
    TextPosition at{integer_member(position, "line"), integer_member(position, "character")};
    // Only the lower bound is checked here, as nothing in this function knows how long the text
    // is.
    if (at.line < 0 || at.character < 0)
        throw RequestError(error_code::InvalidParams, "a position is negative");
    return at;
}

json to_json(TextPosition position) { return {{"line", position.line}, {"character", position.character}}; }

json range_json(TextPosition start, TextPosition end) { return {{"start", to_json(start)}, {"end", to_json(end)}}; }

const char* encoding_name(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return "utf-8";
    case Encoding::Utf16: return "utf-16";
    case Encoding::Utf32: return "utf-32";
    }
    return "utf-16";
}

namespace {

// An absent list, or a value that is no array, counts as not listing the value.
bool lists(const json& capabilities, const char* pointer, const char* value)
{
    json list = value_at<json>(capabilities, pointer, json::array());
    if (!list.is_array())
        return false;
    for (const json& item : list)
        if (item == value)
            return true;
    return false;
}

} // namespace

ClientFeatures client_features(const json& capabilities)
{
    ClientFeatures features;
    json encodings = value_at<json>(capabilities, "/general/positionEncodings", json::array());
    if (encodings.is_array()) {
        // The client's order decides: ["utf-32", "utf-8"] gives UTF-32. Unknown names are passed
        // over, and if none is known the default of ClientFeatures stays.
        for (const json& name : encodings) {
            if (name == "utf-16" || name == "utf-8" || name == "utf-32") {
                features.encoding = name == "utf-8"    ? Encoding::Utf8
                                    : name == "utf-16" ? Encoding::Utf16
                                                       : Encoding::Utf32;
                break;
            }
        }
    }
    features.markdown_hover = lists(capabilities, "/textDocument/hover/contentFormat", "markdown");
    features.markdown_completion =
        lists(capabilities, "/textDocument/completion/completionItem/documentationFormat", "markdown");
    features.snippets = value_at(capabilities, "/textDocument/completion/completionItem/snippetSupport", false);
    features.hierarchical_symbols =
        value_at(capabilities, "/textDocument/documentSymbol/hierarchicalDocumentSymbolSupport", false);
    features.related_information = value_at(capabilities, "/textDocument/publishDiagnostics/relatedInformation", false);
    return features;
}

} // namespace tavo::lsp
