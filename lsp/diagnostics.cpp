// The messages as the editor's diagnostics: the library's presentation of
// the compilation, as tavo-run and the page show it too.
#include "features.h"

#include <string_view>

namespace tavo::lsp {

namespace {

// The Language Server Protocol fixes these numbers, so they must not be renumbered.
constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_WARNING = 2;

// Takes the place of the compiler's messages once the text was dropped. There is no text left to
// point into, so the range is empty at the very start, and the size comes from dropped_size. Both
// limits are named because a document below its own limit can still break the shared one.
json too_large_note(const Document& document)
{
    return {{"range", range_json({0, 0}, {0, 0})},
            {"severity", SEVERITY_ERROR},
            {"source", "tavo"},
            {"message", "This document has " + std::to_string(document.dropped_size) +
                            " bytes; tavo-lsp checks documents of up to " + std::to_string(MAX_DOCUMENT_BYTES) +
                            " bytes (and " + std::to_string(MAX_OPEN_BYTES) + " bytes of open documents together)."}};
}

} // namespace

json message_range(const Text& text, const tavo::Message& message, Encoding encoding)
{
    // A fatal message without a place stands at the start.
    const tavo::Position start = message.start.line > 0 ? message.start : tavo::Position{1, 1};
    const tavo::Position end = message.start.line > 0 ? message.end : start;
    ColumnCursor cursor(text, encoding);
    const TextPosition begin = cursor.position(start.line, start.column);
    return range_json(begin, cursor.position(end.line, end.column));
}

json diagnostic_json(const std::string& uri, const Text& text, const tavo::Message& message,
                     const ClientFeatures& client)
{
    // Worked out once, as the related information below points at the same range.
    json range = message_range(text, message, client.encoding);
    // The note and the folded messages stand in the text itself, where every
    // editor shows them (Neovim shows no related information).
    std::string words = message.text;
    if (!message.name.empty())
        words += ": '" + message.name + "'";
    if (!message.note.empty())
        words += "\n" + message.note;
    // A folded count of 1 gives "1 further message follows from this one", 3 gives "3 further
    // messages follow from this one", and 0 adds no line.
    if (message.folded > 0)
        words +=
            "\n" + (message.folded == 1 ? std::string("1 further message follows from this one")
                                        : std::to_string(message.folded) + " further messages follow from this one");
    json diagnostic = {{"range", range},
                       {"severity", message.severity == tavo::Severity::Warning ? SEVERITY_WARNING : SEVERITY_ERROR},
                       {"code", message.code},
                       {"source", "tavo"},
                       {"message", words}};
    // The link needs both halves: the client's base address and the message's anchor, joined by
    // "#".
    if (!message.anchor.empty() && !client.messages_url.empty())
        diagnostic["codeDescription"] = {{"href", client.messages_url + "#" + message.anchor}};
    if (!message.note.empty() && client.related_information)
        diagnostic["relatedInformation"] =
            json::array({{{"location", {{"uri", uri}, {"range", range}}}, {"message", message.note}}});
    return diagnostic;
}

json diagnostics_of(const std::string& uri, Document& document, const ClientFeatures& client)
{
    json list = json::array();
    if (document.too_large) {
        list.push_back(too_large_note(document));
    } else {
        // The analysis is used without a check, so Documents::compile must have run on this
        // document first; it leaves the analysis null only for a document that is too large.
        for (const tavo::Message& message : document.analysis->messages())
            list.push_back(diagnostic_json(uri, document.text, message, client));
    }
    // An empty list is still an answer: it makes the editor clear what it showed before.
    return {{"uri", uri}, {"version", document.version}, {"diagnostics", list}};
}

} // namespace tavo::lsp
