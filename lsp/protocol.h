// The JSON side of the protocol: error codes, reading parameters with
// clear complaints, positions and ranges, and what the client can do.
#pragma once

#include "text.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

namespace tavo::lsp {

using json = nlohmann::json;

// JSON-RPC's error codes and those the protocol adds.
namespace error_code {
constexpr int ParseError = -32700;
constexpr int InvalidRequest = -32600;
constexpr int MethodNotFound = -32601;
constexpr int InvalidParams = -32602;
constexpr int InternalError = -32603;
constexpr int ServerNotInitialized = -32002;
constexpr int RequestFailed = -32803;
} // namespace error_code

// A request that gets an error response instead of a result.
struct RequestError : std::runtime_error {
    RequestError(int error, const std::string& message) : std::runtime_error(message), code(error) {}
    int code;
};

// Members of the parameters; a missing or mistyped one is InvalidParams,
// named in the message.
const json& member(const json& object, const char* key);
std::string string_member(const json& object, const char* key);
long integer_member(const json& object, const char* key);

TextPosition position_of(const json& position);
json to_json(TextPosition position);
json range_json(TextPosition start, TextPosition end);

// What the client said it can do, as far as the answers depend on it.
struct ClientFeatures {
    Encoding encoding = Encoding::Utf16;
    bool markdown_hover = false;
    bool markdown_completion = false;
    bool snippets = false;
    bool hierarchical_symbols = false;
    bool related_information = false;
    // Where the messages' codes link to: docs/messages.md as installed, or
    // the initialization option "messagesUrl" ("" for no links).
    std::string messages_url;
};

// Read from the capabilities of `initialize`; the position encoding is the
// first of the client's that the server knows, UTF-16 if none.
ClientFeatures client_features(const json& capabilities);
const char* encoding_name(Encoding encoding);

// A value at a JSON pointer, or a default when any part is missing or of
// another type.
template <typename T> T value_at(const json& root, const char* pointer, T fallback)
{
    const json::json_pointer at(pointer);
    if (!root.is_object() || !root.contains(at))
        return fallback;
    const json& value = root.at(at);
    try {
        return value.get<T>();
    } catch (const json::exception&) {
        return fallback;
    }
}

} // namespace tavo::lsp
