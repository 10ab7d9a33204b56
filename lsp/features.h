// What tavo-lsp answers, one function per request: each takes the open,
// compiled document the request names and the request's parameters, and
// returns the result (or throws RequestError).
#pragma once

#include "documents.h"
#include "protocol.h"

#include <string>

namespace tavo::lsp {

struct Request {
    const std::string& uri;
    Document& document;
    const json& params;
    const ClientFeatures& client;

    const Analysis& analysis() const { return *document.analysis; }
    const Text& text() const { return document.text; }
    // The request's "position" as the compiler counts.
    tavo::Position position() const;
};

// Conversions between the compiler's positions and the editor's.
TextPosition editor_position(const Text& text, tavo::Position at, Encoding encoding);
json range_of(const Text& text, tavo::Position start, long length, Encoding encoding);
json location_of(const std::string& uri, const Text& text, tavo::Position start, long length, Encoding encoding);

// The parameters of textDocument/publishDiagnostics for the document, and
// one message as a diagnostic.
json diagnostics_of(const std::string& uri, Document& document, const ClientFeatures& client);
json diagnostic_json(const std::string& uri, const Text& text, const tavo::Message& message,
                     const ClientFeatures& client);
json message_range(const Text& text, const tavo::Message& message, Encoding encoding);

json hover(const Request& request);
json definition(const Request& request);
json references(const Request& request);
json document_highlight(const Request& request);
json prepare_rename(const Request& request);
json rename(const Request& request);
json document_symbols(const Request& request);
json completion(const Request& request);
json code_actions(const Request& request);

// The legend of the semantic tokens, for the capabilities.
json semantic_tokens_legend();
json semantic_tokens(const Request& request);

} // namespace tavo::lsp
