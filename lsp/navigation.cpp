// Hover, go to definition, find references and document highlight: what
// the compiler's symbol records say about the name under the cursor, and
// what the language reference says about a keyword.
#include "features.h"
#include "keyword_help.h"

namespace tavo::lsp {

namespace {

// Null means that no recorded symbol name stands at the cursor. Each caller tests for that: hover
// goes on to keywords, the other three answer null.
const Occurrence* occurrence_under_cursor(const Request& request)
{
    return request.analysis().occurrence_at(request.position());
}

// "VAR total" and what the name is: "Global variable (32-bit integer),
// declared on line 3."
std::pair<std::string, std::string> describe(const tavo::Symbol& symbol)
{
    std::string declared = ", declared on line " + std::to_string(symbol.declared.line) + ".";
    std::string owner = symbol.scope.empty() ? "Global " : "";
    std::string of = symbol.scope.empty() ? "" : " of procedure " + symbol.scope;
    switch (symbol.kind) {
    case tavo::SymbolKind::Variable:
        return {"VAR " + symbol.name,
                owner + (owner.empty() ? "Variable" : "variable") + of + " (32-bit integer)" + declared +
                    (symbol.scope.empty() ? "" : " It keeps its value from one call to the next.")};
    case tavo::SymbolKind::Constant:
        return {"CONST " + symbol.name + " = " + std::to_string(symbol.value),
                owner + (owner.empty() ? "Constant" : "constant") + of + declared};
    case tavo::SymbolKind::Procedure:
        return {"PROCEDURE " + symbol.name, "Procedure" + declared + " Called by the statement `" + symbol.name + ";`"};
    }
    return {};
}

// The words may hold Markdown, such as the backticks describe puts around a call, so they pass
// through plain_text for a client that did not list Markdown.
json hover_text(const std::string& code, const std::string& words, const ClientFeatures& client)
{
    if (client.markdown_hover)
        return {{"kind", "markdown"}, {"value", "```tavo\n" + code + "\n```\n" + words}};
    return {{"kind", "plaintext"}, {"value", code + "\n" + plain_text(words)}};
}

} // namespace

// Symbols come before keywords, and the answer is null when the cursor is on neither.
json hover(const Request& request)
{
    const Analysis& analysis = request.analysis();
    if (const Occurrence* occurrence = occurrence_under_cursor(request)) {
        auto [code, words] = describe(analysis.symbols()[occurrence->symbol]);
        return {{"contents", hover_text(code, words, request.client)},
                {"range", range_of(request.text(), occurrence->start, occurrence->length, request.client.encoding)}};
    }
    std::size_t token = analysis.word_at(request.position());
    // An index equal to the number of tokens means no word was found, so this test must come
    // before the index is used.
    if (token == analysis.tokens().size() || analysis.tokens()[token].cls != tavo::TokenClass::Keyword)
        return nullptr;
    const KeywordHelp* help = find_keyword(analysis.word_of(token, request.text()));
    if (help == nullptr)
        return nullptr;
    const tavo::Token& word = analysis.tokens()[token];
    return {{"contents", hover_text(help->form, help->summary, request.client)},
            {"range", range_of(request.text(), word.start, word.length, request.client.encoding)}};
}

json definition(const Request& request)
{
    const Occurrence* occurrence = occurrence_under_cursor(request);
    if (occurrence == nullptr)
        return nullptr;
    // The target is in the same document as the request. The symbol records only where its name
    // starts, so the length comes from the name itself.
    const tavo::Symbol& symbol = request.analysis().symbols()[occurrence->symbol];
    return location_of(request.uri, request.text(), symbol.declared, static_cast<long>(symbol.name.size()),
                       request.client.encoding);
}

json references(const Request& request)
{
    const Occurrence* occurrence = occurrence_under_cursor(request);
    if (occurrence == nullptr)
        return nullptr;
    // The declaration is left out only when the client sends false; a missing or mistyped flag
    // counts as true.
    bool declaration = value_at(request.params, "/context/includeDeclaration", true);
    json locations = json::array();
    for (const Occurrence& place : request.analysis().occurrences_of(occurrence->symbol))
        if (declaration || !place.declaration)
            locations.push_back(
                location_of(request.uri, request.text(), place.start, place.length, request.client.encoding));
    return locations;
}

json document_highlight(const Request& request)
{
    const Occurrence* occurrence = occurrence_under_cursor(request);
    if (occurrence == nullptr)
        return nullptr;
    // The protocol's plain text kind: reads and writes of a variable are not told apart.
    constexpr int HIGHLIGHT_TEXT = 1;
    json highlights = json::array();
    for (const Occurrence& place : request.analysis().occurrences_of(occurrence->symbol))
        highlights.push_back({{"range", range_of(request.text(), place.start, place.length, request.client.encoding)},
                              {"kind", HIGHLIGHT_TEXT}});
    return highlights;
}

} // namespace tavo::lsp
