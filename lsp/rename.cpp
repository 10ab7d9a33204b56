// Renaming a name: every place where it stands, and nothing else. A rename
// that would change what the program means is refused with the reason: to a
// keyword or to no name at all, to a name declared in the same scope, or to
// a name that would take over places where the other meant name stands (a
// local hiding a global there).
#include "features.h"
#include "keyword_help.h"

#include <cctype>

namespace tavo::lsp {

namespace {

constexpr std::size_t MAX_NAME_LENGTH = 64;

[[noreturn]] void refuse(const std::string& why) { throw RequestError(error_code::RequestFailed, why); }

// What can be renamed at the cursor: a symbol's name, or the program's
// name (which nothing refers to).
struct Target {
    const Occurrence* occurrence = nullptr;
    bool program_name = false;
    tavo::Position start;
    long length = 0;
};

Target target_at(const Request& request)
{
    const Analysis& analysis = request.analysis();
    tavo::Position at = request.position();
    if (const Occurrence* occurrence = analysis.occurrence_at(at))
        return {occurrence, false, occurrence->start, occurrence->length};
    if (analysis.has_program_name()) {
        const tavo::Token& name = analysis.program_name();
        if (name.start.line == at.line && name.start.column <= at.column &&
            at.column <= name.start.column + name.length)
            return {nullptr, true, name.start, name.length};
    }
    std::size_t token = analysis.word_at(at);
    if (token < analysis.tokens().size() && analysis.tokens()[token].cls == tavo::TokenClass::Keyword)
        refuse(analysis.word_of(token, request.text()) + " is a keyword; only names can be renamed.");
    refuse("There is no name of a variable, constant or procedure here to rename.");
}

void check_name(const std::string& name)
{
    bool valid = !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_');
    for (char c : name)
        valid = valid && (std::isalnum(static_cast<unsigned char>(c)) || c == '_') && (c & 0x80) == 0;
    if (!valid)
        refuse("'" + name +
               "' is not a name: a name starts with a letter or _ and goes on with letters, digits "
               "and _ (letters A to Z only).");
    if (name.size() > MAX_NAME_LENGTH)
        refuse("'" + name + "' is longer than the " + std::to_string(MAX_NAME_LENGTH) + " characters of a name.");
    if (find_keyword(name) != nullptr)
        refuse("'" + name + "' is a keyword and cannot be a name.");
}

std::string where(const tavo::Symbol& symbol)
{
    return symbol.scope.empty() ? "as a global name" : "in procedure " + symbol.scope;
}

std::string what(const tavo::Symbol& symbol)
{
    switch (symbol.kind) {
    case tavo::SymbolKind::Variable: return "variable";
    case tavo::SymbolKind::Constant: return "constant";
    case tavo::SymbolKind::Procedure: return "procedure";
    }
    return "name";
}

// Whether any place of `symbol` at or after `from` and inside `span` exists
// (one that a local whose name means it from `from` on would then take
// over); its line or 0.
long taken_over(const Analysis& analysis, std::size_t symbol, const ProcedureSpan& span, tavo::Position from)
{
    for (const Occurrence& place : analysis.occurrences_of(symbol))
        if (!place.declaration && !before(place.start, from) && before(place.start, span.end) &&
            !before(place.start, span.begin))
            return place.start.line;
    return 0;
}

void check_conflicts(const Analysis& analysis, std::size_t renamed, const std::string& name)
{
    const std::vector<tavo::Symbol>& symbols = analysis.symbols();
    const tavo::Symbol& symbol = symbols[renamed];
    for (std::size_t other = 0; other < symbols.size(); ++other) {
        const tavo::Symbol& candidate = symbols[other];
        if (other == renamed || !same_name(candidate.name, name))
            continue;
        if (same_name(candidate.scope, symbol.scope))
            refuse("'" + name + "' is already declared " + where(candidate) + " (the " + what(candidate) + " on line " +
                   std::to_string(candidate.declared.line) + ").");
        if (!candidate.scope.empty() && !symbol.scope.empty())
            continue; // locals of two procedures never meet
        // One of them is local to a procedure and the other global: the
        // local would hide the global wherever the global stands in that
        // procedure after the local's declaration.
        bool renaming_local = !symbol.scope.empty();
        const tavo::Symbol& local = renaming_local ? symbol : candidate;
        std::size_t global = renaming_local ? other : renamed;
        std::size_t procedure = analysis.procedure_named(local.scope);
        tavo::Position from = analysis.visible_from(renaming_local ? renamed : other);
        for (const ProcedureSpan& span : analysis.procedures()) {
            if (span.symbol != procedure)
                continue;
            if (long line = taken_over(analysis, global, span, from))
                refuse("In procedure " + local.scope + ", the local " + what(local) + " '" + name +
                       "' would hide the global " + what(symbols[global]) + " '" + symbols[global].name +
                       "' used on line " + std::to_string(line) + ".");
        }
    }
}

} // namespace

json prepare_rename(const Request& request)
{
    Target target = target_at(request);
    std::string placeholder;
    if (target.program_name) {
        std::size_t begin = request.text().offset_of_column(target.start.line, target.start.column);
        placeholder = request.text().content().substr(begin, static_cast<std::size_t>(target.length));
    } else {
        placeholder = request.analysis().symbols()[target.occurrence->symbol].name;
    }
    return {{"range", range_of(request.text(), target.start, target.length, request.client.encoding)},
            {"placeholder", placeholder}};
}

json rename(const Request& request)
{
    const Analysis& analysis = request.analysis();
    Target target = target_at(request);
    std::string name = string_member(request.params, "newName");
    check_name(name);
    if (analysis.compilation().aborted)
        refuse("The compilation stopped early (after 25 errors or a fatal message), so not every place of the "
               "name is known: correct the first errors, then rename.");
    json edits = json::array();
    auto edit = [&](tavo::Position start, long length) {
        edits.push_back(
            {{"range", range_of(request.text(), start, length, request.client.encoding)}, {"newText", name}});
    };
    if (target.program_name) {
        edit(target.start, target.length);
    } else {
        check_conflicts(analysis, target.occurrence->symbol, name);
        for (const Occurrence& place : analysis.occurrences_of(target.occurrence->symbol))
            edit(place.start, place.length);
    }
    return {{"changes", {{request.uri, edits}}}};
}

} // namespace tavo::lsp
