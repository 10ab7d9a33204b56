/*
 * Turns one compilation into tables that answer questions about places in its text. The
 * constructor drops the bulky outputs, gathers declarations and uses into one list sorted by
 * position, then records the procedures' spans and where each symbol starts to be visible. Later
 * queries binary search that list or the compiler's tokens, or scan the spans and symbols. Token
 * texts are not stored, so whatever needs one must be handed the same Text that was compiled.
 */
#include "analysis.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace tavo::lsp {

bool same_name(std::string_view a, std::string_view b)
{
    // The sizes are compared first because this form of std::equal reads as many characters of `b`
    // as `a` has. The casts keep negative char values out of toupper, where they are undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A strict order: of two equal positions neither is before the other, as the sort and the binary
// searches here require.
bool before(tavo::Position a, tavo::Position b) { return a.line < b.line || (a.line == b.line && a.column < b.column); }

std::string upper_text_of(const tavo::Token& token, const Text& text, ColumnCursor& cursor)
{
    // Columns count characters while substr counts bytes, so both ends go through the cursor;
    // adding the token's length to a byte offset would go wrong after a multi-byte character.
    std::size_t begin = cursor.offset(token.start.line, token.start.column);
    std::size_t end = cursor.offset(token.start.line, token.start.column + token.length);
    std::string out = text.content().substr(begin, end - begin);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

namespace {

tavo::Position end_of(const tavo::Token& token) { return {token.start.line, token.start.column + token.length}; }

// Whether `at` lies on the token or just after its last character.
bool touches(tavo::Position start, long length, tavo::Position at)
{
    // Both ends count: a token at column 5 of length 3 is touched from column 5 to column 8.
    return start.line == at.line && start.column <= at.column && at.column <= start.column + length;
}

bool is_word(const tavo::Token& token)
{
    return token.cls == tavo::TokenClass::Name || token.cls == tavo::TokenClass::Keyword;
}

} // namespace

Analysis::Analysis(tavo::Compilation compilation, const Text& text, std::vector<tavo::Message> messages)
    : compilation_(std::move(compilation)), messages_(std::move(messages))
{
    // Only the records are asked for; the program text can be megabytes.
    for (std::string* output : {&compilation_.nas, &compilation_.err, &compilation_.console}) {
        // clear() alone would keep the capacity, so the memory is asked back separately.
        output->clear();
        output->shrink_to_fit();
    }
    compilation_.line_map.clear();
    compilation_.line_map.shrink_to_fit();

    for (std::size_t i = 0; i < compilation_.symbols.size(); ++i) {
        const tavo::Symbol& symbol = compilation_.symbols[i];
        long length = static_cast<long>(symbol.name.size());
        if (symbol.declared.line > 0)
            occurrences_.push_back({symbol.declared, length, i, true});
        for (tavo::Position use : symbol.uses)
            occurrences_.push_back({use, length, i, false});
    }
    // occurrence_at searches this list by halves and depends on the order.
    std::sort(occurrences_.begin(), occurrences_.end(),
              [](const Occurrence& a, const Occurrence& b) { return before(a.start, b.start); });
    find_procedures(text);
    find_scopes(text);
}

// Pushes exactly one position per symbol, in the order of the symbols, because visible_from()
// indexes the result by symbol number.
void Analysis::find_scopes(const Text& text)
{
    const std::vector<tavo::Token>& tokens = compilation_.tokens;
    visible_from_.clear();
    for (const tavo::Symbol& symbol : compilation_.symbols) {
        tavo::Position from = symbol.declared;
        if (symbol.kind == tavo::SymbolKind::Constant) {
            // The value runs from after the name and its '=' to the ';' or
            // the word that ends the section.
            ColumnCursor cursor(text, Encoding::Utf32);
            // In `CONST k = k + 1;` the loop passes '=', 'k', '+' and '1' and stops at the ';' in
            // column 16. The `k` in column 11 lies before that, so it does not yet mean the new
            // constant.
            for (std::size_t i = first_token_from(symbol.declared) + 1; i < tokens.size(); ++i) {
                const std::string word = upper_text_of(tokens[i], text, cursor);
                // Set before the test, so that an ending word leaves its own start behind; if the
                // tokens run out instead, the end of the last one stays.
                from = tokens[i].start;
                if (word == ";" || word == "VAR" || word == "CONST" || word == "PROCEDURE" || word == "BEGIN")
                    break;
                from = end_of(tokens[i]);
            }
        }
        visible_from_.push_back(from);
    }
}

void Analysis::find_procedures(const Text& text)
{
    const std::vector<tavo::Token>& tokens = compilation_.tokens;
    ColumnCursor cursor(text, Encoding::Utf32);
    auto word = [&](std::size_t i) { return upper_text_of(tokens[i], text, cursor); };

    // BEGIN ... END pairs nest; a procedure ends with the END that closes
    // its body, and with the ';' after it. Broken text may leave one open:
    // it then runs up to the next PROCEDURE or the end.
    long depth = 0;
    bool open = false;
    auto close = [&](std::size_t last) {
        ProcedureSpan& span = procedures_.back();
        span.last_token = last;
        span.end = end_of(tokens[last]);
        open = false;
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Names and strings are passed over here, so a string that reads BEGIN cannot upset the
        // depth.
        if (tokens[i].cls != tavo::TokenClass::Keyword)
            continue;
        std::string keyword = word(i);
        if (i == 0 && keyword == "PROGRAM" && tokens.size() > 1 && tokens[1].cls == tavo::TokenClass::Name)
            program_name_ = 1;
        if (keyword == "PROCEDURE" && depth == 0) {
            // Still open at depth 0 means that the earlier procedure never got a complete body, so
            // it ends with the token before this one.
            if (open)
                close(i - 1);
            ProcedureSpan span;
            span.begin = tokens[i].start;
            span.first_token = i;
            span.symbol = NO_SYMBOL;
            // The symbol is matched by where its name is declared, not by its spelling, so a
            // second procedure of the same name does not take the first one's symbol.
            if (i + 1 < tokens.size())
                for (std::size_t s = 0; s < compilation_.symbols.size(); ++s)
                    if (compilation_.symbols[s].kind == tavo::SymbolKind::Procedure &&
                        compilation_.symbols[s].declared.line == tokens[i + 1].start.line &&
                        compilation_.symbols[s].declared.column == tokens[i + 1].start.column)
                        span.symbol = s;
            procedures_.push_back(span);
            open = true;
        } else if (keyword == "BEGIN") {
            ++depth;
        } else if (keyword == "END" && depth > 0 && --depth == 0 && open) {
            // Nested blocks only lower the depth: BEGIN BEGIN END END counts 1, 2, 1, 0 and closes
            // at the last. An END at depth 0 is ignored, and the main program's finds no procedure
            // open.
            bool semicolon = i + 1 < tokens.size() && tokens[i + 1].length == 1 && word(i + 1) == ";";
            close(semicolon ? i + 1 : i);
        }
    }
    if (open) {
        // The end is put on the line after the last, so every later place in the text still
        // belongs to this procedure.
        procedures_.back().last_token = tokens.size() - 1;
        procedures_.back().end = {text.line_count() + 1, 1};
    }
    // A procedure whose name the compiler did not take has no symbol.
    procedures_.erase(std::remove_if(procedures_.begin(), procedures_.end(),
                                     [](const ProcedureSpan& span) { return span.symbol == NO_SYMBOL; }),
                      procedures_.end());
}

const Occurrence* Analysis::occurrence_at(tavo::Position at) const
{
    // Finds the first occurrence starting after `at`; the one before it is the only candidate.
    // Where two names meet, the one that starts at `at` wins.
    auto it = std::upper_bound(occurrences_.begin(), occurrences_.end(), at,
                               [](tavo::Position p, const Occurrence& o) { return before(p, o.start); });
    if (it == occurrences_.begin())
        return nullptr;
    --it;
    return touches(it->start, it->length, at) ? &*it : nullptr;
}

std::vector<Occurrence> Analysis::occurrences_of(std::size_t symbol) const
{
    std::vector<Occurrence> found;
    for (const Occurrence& occurrence : occurrences_)
        if (occurrence.symbol == symbol)
            found.push_back(occurrence);
    // The stable form keeps the uses in source order behind the declaration.
    std::stable_partition(found.begin(), found.end(), [](const Occurrence& o) { return o.declaration; });
    return found;
}

std::size_t Analysis::first_token_from(tavo::Position at) const
{
    const std::vector<tavo::Token>& tokens = compilation_.tokens;
    auto it = std::lower_bound(tokens.begin(), tokens.end(), at,
                               [](const tavo::Token& t, tavo::Position p) { return before(t.start, p); });
    return static_cast<std::size_t>(it - tokens.begin());
}

std::size_t Analysis::token_at(tavo::Position at) const
{
    const std::vector<tavo::Token>& tokens = compilation_.tokens;
    std::size_t next = first_token_from({at.line, at.column + 1}); // first starting after `at`
    if (next == 0)
        return tokens.size();
    // In `x;` with the 'x' in column 4, a cursor in column 5 touches both tokens. This picks the
    // ';', and the check below steps back to the 'x'.
    std::size_t i = next - 1;
    if (!touches(tokens[i].start, tokens[i].length, at))
        return tokens.size();
    // Between a word and what follows it, the word is meant.
    if (!is_word(tokens[i]) && i > 0 && is_word(tokens[i - 1]) &&
        touches(tokens[i - 1].start, tokens[i - 1].length, at))
        return i - 1;
    return i;
}

std::size_t Analysis::word_at(tavo::Position at) const
{
    std::size_t i = token_at(at);
    return i < compilation_.tokens.size() && is_word(compilation_.tokens[i]) ? i : compilation_.tokens.size();
}

std::string Analysis::word_of(std::size_t token, const Text& text) const
{
    ColumnCursor cursor(text, Encoding::Utf32);
    // at() throws for an index past the end, so the "none" result of token_at or word_at must be
    // sorted out before calling.
    return upper_text_of(compilation_.tokens.at(token), text, cursor);
}

const ProcedureSpan* Analysis::procedure_at(tavo::Position at) const
{
    // The start belongs to the span and the end does not. Spans never overlap, as a new one opens
    // only after the last is closed, so the first match is the only one.
    for (const ProcedureSpan& span : procedures_)
        if (!before(at, span.begin) && before(at, span.end))
            return &span;
    return nullptr;
}

std::size_t Analysis::procedure_named(std::string_view name) const
{
    for (std::size_t s = 0; s < compilation_.symbols.size(); ++s)
        if (compilation_.symbols[s].kind == tavo::SymbolKind::Procedure &&
            same_name(compilation_.symbols[s].name, name))
            return s;
    return NO_SYMBOL;
}

} // namespace tavo::lsp
