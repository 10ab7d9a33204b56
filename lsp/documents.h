// The documents the client has open, as it last sent them, and the latest
// compilation of each. Memory is bounded: a document above
// MAX_DOCUMENT_BYTES, or one that would take the open documents together
// above MAX_OPEN_BYTES, is not kept (the client is told so in its
// diagnostics) until a change brings it back within the limits; beyond
// MAX_OPEN_DOCUMENTS no further document is opened.
#pragma once

#include "analysis.h"
#include "library/presentation.h"
#include "protocol.h"
#include "text.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

namespace tavo::lsp {

constexpr std::size_t MAX_DOCUMENT_BYTES = 16u << 20;
constexpr std::size_t MAX_OPEN_BYTES = 64u << 20;
constexpr std::size_t MAX_OPEN_DOCUMENTS = 1000;
// A compilation's records take about 40 times the text (every token, every
// use of a name): of documents larger than this only the one compiled last
// keeps its compilation.
constexpr std::size_t LARGE_DOCUMENT_BYTES = 1u << 20;

struct Document {
    long version = 0;
    Text text;
    bool too_large = false;       // the text was dropped: it would break the limits
    std::size_t dropped_size = 0; // then: its size
    bool diagnostics_due = true;  // the diagnostics of this version are not yet sent
    // The compilation of the current text, made when first asked for.
    std::unique_ptr<Analysis> analysis;
};

class Documents {
public:
    // False (and nothing kept) when MAX_OPEN_DOCUMENTS are open already.
    bool open(const std::string& uri, long version, std::string text);
    // Applies the content changes of textDocument/didChange in order.
    void change(const std::string& uri, long version, const json& changes, Encoding encoding);
    void close(const std::string& uri);

    Document* find(const std::string& uri);
    // The open document, compiled; a request for another is InvalidParams.
    Document& compiled(const std::string& uri);
    // Compiles the document's current text unless that was done.
    void compile(const std::string& uri, Document& document);

    std::map<std::string, Document>& all() { return documents_; }

    // How the messages are presented (the client's initialization options).
    void set_presentation(tavo::PresentationOptions options) { presentation_ = std::move(options); }

private:
    // Drops the text of a document that would break the limits.
    void enforce_limits(Document& document);
    std::size_t open_bytes() const;

    std::map<std::string, Document> documents_;
    tavo::PresentationOptions presentation_;
};

// The name the compiler is given for a document: its file name without
// folder and extension ("file:///home/ana/GUESS.TVS" is GUESS).
std::string program_name_of(const std::string& uri);

} // namespace tavo::lsp
