/*
 * Keeps the open documents by URI, applies the client's edits to them and compiles them on demand.
 * Opening or changing a document discards its analysis, and the next compile makes a new one from
 * the current text. Both end in enforce_limits, which may replace the text by its size alone;
 * after that the document cannot be compiled until the whole text is sent again. Requests come in
 * through compiled, which returns a document with an analysis or throws.
 */
#include "documents.h"

#include <algorithm>
#include <cctype>

namespace tavo::lsp {

std::string program_name_of(const std::string& uri)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // kept.
    std::string name = uri.substr(uri.find_last_of("/\\") + 1);
    // A dot in first place does not start an extension: ".tvs" stays whole here and becomes "tvs"
    // below, while "my-game.tvs" becomes "my-game" and then "mygame".
    std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    // Only the compiler's own files would show the name; keep it within
    // what `tavo NAME` takes.
    name.erase(std::remove_if(name.begin(), name.end(),
                              [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '_'; }),
               name.end());
    // Nothing may be left, as for a URI that ends in a slash; the compiler then gets a fixed name.
    name = name.substr(0, 64);
    return name.empty() ? "PROGRAM" : name;
}

std::size_t Documents::open_bytes() const
{
    std::size_t total = 0;
    for (const auto& [uri, document] : documents_)
        total += uri.size() + document.text.size();
    return total;
}

void Documents::enforce_limits(Document& document)
{
    // The document must already be in documents_, or its size would be subtracted from a total
    // that lacks it and the unsigned result would wrap.
    std::size_t others = open_bytes() - document.text.size(); // its name counts with the others
    if (document.text.size() <= MAX_DOCUMENT_BYTES && others + document.text.size() <= MAX_OPEN_BYTES)
        return;
    document.too_large = true;
    // Read the size before the text is replaced by an empty one.
    document.dropped_size = document.text.size();
    document.text = Text();
    document.analysis.reset();
}

bool Documents::open(const std::string& uri, long version, std::string text)
{
    // At the limit a URI that is already open may still be opened again, since that adds no entry.
    if (documents_.size() >= MAX_OPEN_DOCUMENTS && documents_.count(uri) == 0)
        return false;
    Document& document = documents_[uri];
    // Clears what an earlier opening left, such as too_large and the old analysis, and makes the
    // diagnostics due.
    document = Document();
    document.version = version;
    document.text = Text(std::move(text));
    enforce_limits(document);
    return true;
}

void Documents::change(const std::string& uri, long version, const json& changes, Encoding encoding)
{
    Document* document = find(uri);
    if (document == nullptr)
        return; // a notification for a document never opened: nothing to answer
    if (!changes.is_array())
        throw RequestError(error_code::InvalidParams, "\"contentChanges\" is not an array");
    // Each range refers to the text as the changes before it left it, so the order matters and
    // offsets cannot be worked out in advance.
    for (const json& change : changes) {
        std::string text = string_member(change, "text");
        if (!change.contains("range")) {
            document->too_large = false;
            document->text = Text(std::move(text));
        } else if (!document->too_large) {
            const json& range = member(change, "range");
            std::size_t begin = document->text.offset(position_of(member(range, "start")), encoding);
            std::size_t end = document->text.offset(position_of(member(range, "end")), encoding);
            // Checked before replacing, so an edit never builds a text above the limit. With 100
            // bytes, a range from 10 to 30 and 5 new bytes the result is 100 - 20 + 5 = 85. Taking
            // max and min keeps the difference from wrapping when the ends come reversed.
            if (document->text.size() - (std::max(begin, end) - std::min(begin, end)) + text.size() >
                MAX_DOCUMENT_BYTES) {
                document->too_large = true;
                document->dropped_size = document->text.size() + text.size();
                document->text = Text();
            } else {
                document->text.replace(begin, end, text);
            }
        }
        // A document that is too large has no text to change: only a change
        // of the whole text brings it back.
    }
    document->version = version;
    // The analysis describes the old text, and compile would return early if it stayed.
    document->analysis.reset();
    document->diagnostics_due = true;
    enforce_limits(*document);
}

void Documents::close(const std::string& uri) { documents_.erase(uri); }

Document* Documents::find(const std::string& uri)
{
    auto it = documents_.find(uri);
    return it == documents_.end() ? nullptr : &it->second;
}

void Documents::compile(const std::string& uri, Document& document)
{
    if (document.analysis || document.too_large)
        return;
    // Other large documents give up their analysis before this one is made, so that two large ones
    // are not held together. They are compiled again when next asked for.
    if (document.text.size() > LARGE_DOCUMENT_BYTES)
        for (auto& [other_uri, other] : documents_)
            if (&other != &document && other.text.size() > LARGE_DOCUMENT_BYTES)
                other.analysis.reset();
    // Declared out here so that it outlives bytes, which may refer to it until the messages are
    // made.
    std::string storage;
    tavo::Options options;
    // The conversion copies the text: it is asked for only when needed.
    options.convert_lone_lf = document.text.first_lone_lf() != std::string::npos;
    const std::string_view bytes = document.text.compiler_bytes(storage);
    const std::string name = program_name_of(uri);
    tavo::Compilation compilation = tavo::compile(bytes, name, options);
    // Must come before the compilation is moved into the Analysis below.
    std::vector<tavo::Message> messages = tavo::present(bytes, name, compilation, presentation_).messages;
    document.analysis = std::make_unique<Analysis>(std::move(compilation), document.text, std::move(messages));
}

Document& Documents::compiled(const std::string& uri)
{
    Document* document = find(uri);
    if (document == nullptr)
        throw RequestError(error_code::InvalidParams, "the document " + uri + " is not open");
    // Tested before compile, which would return quietly and leave the analysis null for the caller
    // to dereference.
    if (document->too_large)
        throw RequestError(error_code::RequestFailed, "the document " + uri + " is too large for tavo-lsp (" +
                                                          std::to_string(document->dropped_size) + " bytes)");
    compile(uri, *document);
    return *document;
}

} // namespace tavo::lsp
