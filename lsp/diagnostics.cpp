// The compiler's messages as the editor's diagnostics.
#include "features.h"
#include "library/hints.h"

#include <string_view>

namespace tavo::lsp {

namespace {

constexpr int SEVERITY_ERROR = 1;
constexpr int SEVERITY_INFORMATION = 3;

// The length of what a message points at: the token that starts at its
// column, else the one character there (the offending character of 100,
// 103 and 130), else nothing (the end of the file).
long marked_length(const Analysis& analysis, const Text& text, tavo::Position at)
{
    std::size_t i = analysis.first_token_from(at);
    const std::vector<tavo::Token>& tokens = analysis.tokens();
    if (i < tokens.size() && tokens[i].start.line == at.line && tokens[i].start.column == at.column)
        return tokens[i].length;
    return at.column <= units_of(text.line(at.line - 1), Encoding::Utf32) ? 1 : 0;
}

json diagnostic_of(const std::string& uri, const Text& text, const Analysis& analysis, const tavo::Diagnostic& message,
                   const ClientFeatures& client)
{
    tavo::Position at{message.line, message.column > 0 ? message.column : 1};
    json range = range_of(text, at, message.line > 0 ? marked_length(analysis, text, at) : 0, client.encoding);
    std::string words = message.message;
    if (tavo::names_a_symbol(message))
        words += ": '" + message.token + "'";
    json diagnostic = {{"range", range},
                       {"severity", SEVERITY_ERROR},
                       {"code", message.code()},
                       {"source", "tavo"},
                       {"message", words}};
    if (!message.hint.empty()) {
        if (client.related_information)
            diagnostic["relatedInformation"] =
                json::array({{{"location", {{"uri", uri}, {"range", range}}}, {"message", message.hint}}});
        else
            diagnostic["message"] = words + "\n" + message.hint;
    }
    return diagnostic;
}

json line_end_note(const Text& text, const ClientFeatures& client)
{
    long line = text.line_of_offset(text.first_lone_lf());
    TextPosition start{line, 0};
    TextPosition end{line, units_of(text.line(line), client.encoding)};
    return {{"range", range_json(start, end)},
            {"severity", SEVERITY_INFORMATION},
            {"source", "tavo"},
            {"message", "This file has LF line ends, and `tavo` reads only CR LF ones: it is checked here as if "
                        "every LF were CR LF. Save it with CR LF line ends (or convert it with unix2dos) before "
                        "compiling it with `tavo`."}};
}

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

json diagnostics_of(const std::string& uri, Document& document, const ClientFeatures& client)
{
    json list = json::array();
    if (document.too_large) {
        list.push_back(too_large_note(document));
    } else {
        const Analysis& analysis = *document.analysis;
        for (const tavo::Diagnostic& message : analysis.compilation().diagnostics)
            list.push_back(diagnostic_of(uri, document.text, analysis, message, client));
        if (analysis.compilation().line_ends_converted && client.line_end_note)
            list.push_back(line_end_note(document.text, client));
    }
    return {{"uri", uri}, {"version", document.version}, {"diagnostics", list}};
}

} // namespace tavo::lsp
