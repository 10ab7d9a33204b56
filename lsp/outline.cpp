// The document's outline (the program, its procedures with their locals,
// constants and variables) and its semantic tokens (names coloured by what
// they name).
#include "features.h"

#include <algorithm>

namespace tavo::lsp {

namespace {

// The protocol's symbol kinds.
constexpr int KIND_MODULE = 2;
constexpr int KIND_FUNCTION = 12;
constexpr int KIND_VARIABLE = 13;
constexpr int KIND_CONSTANT = 14;

// Procedures are shown as functions, the protocol kind chosen for them here.
int kind_of(const tavo::Symbol& symbol)
{
    switch (symbol.kind) {
    case tavo::SymbolKind::Variable: return KIND_VARIABLE;
    case tavo::SymbolKind::Constant: return KIND_CONSTANT;
    case tavo::SymbolKind::Procedure: return KIND_FUNCTION;
    }
    return KIND_VARIABLE;
}

std::string detail_of(const tavo::Symbol& symbol)
{
    // A constant of value 5 gives "= 5". The empty string for other kinds tells symbol_json to
    // leave the member out.
    return symbol.kind == tavo::SymbolKind::Constant ? "= " + std::to_string(symbol.value) : "";
}

// Builds the tree by mutual recursion: program asks children_of for the globals, symbol_json makes
// each node, and a procedure's node asks children_of again for its locals. It holds the request by
// reference, so it must not outlive it.
struct Outline {
    const Request& request;

    json name_range(const tavo::Symbol& symbol) const
    {
        return range_of(request.text(), symbol.declared, static_cast<long>(symbol.name.size()),
                        request.client.encoding);
    }

    // Without a recorded span the name's own range stands in, so the node still has a range that
    // contains its selectionRange.
    json span_range(const ProcedureSpan* span, const tavo::Symbol& symbol) const
    {
        if (span == nullptr)
            return name_range(symbol);
        ColumnCursor cursor(request.text(), request.client.encoding);
        // The begin gets a statement of its own because C++ leaves the order in which function
        // arguments are evaluated open; this way the cursor is asked for the begin before the end.
        TextPosition begin = cursor.position(span->begin.line, span->begin.column);
        return range_json(begin, cursor.position(span->end.line, span->end.column));
    }

    const ProcedureSpan* span_of(std::size_t symbol) const
    {
        for (const ProcedureSpan& span : request.analysis().procedures())
            if (span.symbol == symbol)
                return &span;
        return nullptr;
    }

    json symbol_json(std::size_t index) const
    {
        const tavo::Symbol& symbol = request.analysis().symbols()[index];
        // selectionRange is the name alone, while range covers the whole procedure below. For
        // constants and variables the two are the same.
        json range = name_range(symbol);
        json node = {{"name", symbol.name}, {"kind", kind_of(symbol)}, {"selectionRange", range}};
        if (std::string detail = detail_of(symbol); !detail.empty())
            node["detail"] = detail;
        if (symbol.kind == tavo::SymbolKind::Procedure) {
            node["range"] = span_range(span_of(index), symbol);
            node["children"] = children_of(symbol.name);
        } else {
            node["range"] = range;
        }
        return node;
    }

    // The symbols declared in a scope ("" for the globals), in declaration order.
    json children_of(const std::string& scope) const
    {
        json children = json::array();
        const std::vector<tavo::Symbol>& symbols = request.analysis().symbols();
        // Symbols without a declaration line are not listed, as there is no place in the text to
        // point to. Scopes are compared with same_name, like names, and not byte by byte.
        for (std::size_t i = 0; i < symbols.size(); ++i)
            if (symbols[i].declared.line > 0 && same_name(symbols[i].scope, scope))
                children.push_back(symbol_json(i));
        return children;
    }

    json program() const
    {
        const Text& text = request.text();
        TextPosition end = text.position(text.size(), request.client.encoding);
        json whole = range_json({0, 0}, end);
        const Analysis& analysis = request.analysis();
        // These defaults stand when the source names no program: the root is still made, with an
        // empty selection at the start of the text, which lies inside the whole range.
        std::string name = "program";
        json selection = range_json({0, 0}, {0, 0});
        if (analysis.has_program_name()) {
            const tavo::Token& token = analysis.program_name();
            // The name is cut out of the text, so the outline shows it as it is spelled there.
            std::size_t begin = text.offset_of_column(token.start.line, token.start.column);
            name = text.content().substr(begin, static_cast<std::size_t>(token.length));
            selection = range_of(text, token.start, token.length, request.client.encoding);
        }
        return {{"name", name},
                {"kind", KIND_MODULE},
                {"range", whole},
                {"selectionRange", selection},
                {"children", children_of("")}};
    }

    // The older flat form, for clients without the tree.
    void flatten(const json& node, const std::string& container, json& out) const
    {
        // The location is the name's range and not the procedure's whole span.
        json item = {{"name", node["name"]},
                     {"kind", node["kind"]},
                     {"location", {{"uri", request.uri}, {"range", node["selectionRange"]}}}};
        if (!container.empty())
            item["containerName"] = container;
        out.push_back(item);
        for (const json& child : node["children"].is_array() ? node["children"] : json::array())
            flatten(child, node["name"].get<std::string>(), out);
    }
};

// The legend: the indices of these are the token types and modifier bits.
const char* const TOKEN_TYPES[] = {"namespace", "variable", "function", "keyword", "number", "string"};
// Position i in this list is bit i of the modifier mask: "declaration" is bit 0 (value 1) and
// "readonly" bit 1 (value 2). The constants below must change together with it.
const char* const TOKEN_MODIFIERS[] = {"declaration", "readonly"};
// The order must match TOKEN_TYPES, since these values are sent as indices into it. TYPE_NONE lies
// past the end and marks a token that is not sent.
enum TokenType { TYPE_NAMESPACE, TYPE_VARIABLE, TYPE_FUNCTION, TYPE_KEYWORD, TYPE_NUMBER, TYPE_STRING, TYPE_NONE };
constexpr unsigned MODIFIER_DECLARATION = 1;
constexpr unsigned MODIFIER_READONLY = 2;

// The tokens of a huge document are not all sent: beyond these the editor's
// own highlighting goes on alone.
constexpr std::size_t MAX_SEMANTIC_TOKENS = 200000;

} // namespace

json document_symbols(const Request& request)
{
    Outline outline{request};
    json tree = outline.program();
    // The result must be an array in both forms, so the tree goes out as an array with the program
    // as its one root.
    if (request.client.hierarchical_symbols)
        return json::array({tree});
    json flat = json::array();
    outline.flatten(tree, "", flat);
    return flat;
}

json semantic_tokens_legend() { return {{"tokenTypes", TOKEN_TYPES}, {"tokenModifiers", TOKEN_MODIFIERS}}; }

// Each token sent becomes five numbers: line delta, character delta, length, type and modifier
// bits. The deltas count from the token sent before, so the tokens have to come in document order.
json semantic_tokens(const Request& request)
{
    const Analysis& analysis = request.analysis();
    const std::vector<tavo::Token>& tokens = analysis.tokens();
    ColumnCursor cursor(request.text(), request.client.encoding);
    std::vector<long> data;
    TextPosition previous;
    std::size_t count = std::min(tokens.size(), MAX_SEMANTIC_TOKENS);
    data.reserve(count * 5);
    for (std::size_t i = 0; i < count; ++i) {
        const tavo::Token& token = tokens[i];
        int type = TYPE_NONE;
        unsigned modifiers = 0;
        switch (token.cls) {
        case tavo::TokenClass::Keyword: type = TYPE_KEYWORD; break;
        case tavo::TokenClass::Number: type = TYPE_NUMBER; break;
        case tavo::TokenClass::String: type = TYPE_STRING; break;
        case tavo::TokenClass::Name:
            // An occurrence found at this position need not begin here, so its column is compared
            // as well; only one that starts with the token gives it a colour.
            if (const Occurrence* occurrence = analysis.occurrence_at(token.start);
                occurrence != nullptr && occurrence->start.column == token.start.column) {
                const tavo::Symbol& symbol = analysis.symbols()[occurrence->symbol];
                type = symbol.kind == tavo::SymbolKind::Procedure ? TYPE_FUNCTION : TYPE_VARIABLE;
                // The declaration of a constant gets 1 | 2 = 3, a later use of it 2, and a use of
                // a variable 0.
                modifiers = (occurrence->declaration ? MODIFIER_DECLARATION : 0) |
                            (symbol.kind == tavo::SymbolKind::Constant ? MODIFIER_READONLY : 0);
            } else if (analysis.has_program_name() && &token == &analysis.program_name()) {
                type = TYPE_NAMESPACE;
            }
            break;
        default: break;
        }
        // Skipping leaves previous alone, so the next delta still counts from the last token that
        // was sent.
        if (type == TYPE_NONE)
            continue;
        TextPosition start = cursor.position(token.start.line, token.start.column);
        // The length is the difference of two converted positions, because source columns and the
        // client's encoding may count a character differently. Both ends are taken on the token's
        // starting line.
        TextPosition end = cursor.position(token.start.line, token.start.column + token.length);
        data.push_back(start.line - previous.line);
        // The character is relative only within a line. After a token at (2, 4), one at (2, 10)
        // sends 0 and 6, and one at (3, 2) sends 1 and 2.
        data.push_back(start.line == previous.line ? start.character - previous.character : start.character);
        data.push_back(end.character - start.character);
        data.push_back(type);
        data.push_back(static_cast<long>(modifiers));
        previous = start;
    }
    return {{"data", data}};
}

} // namespace tavo::lsp
