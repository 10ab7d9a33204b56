#include "library/missing_semicolon.h"

#include "diagnostics/messages.h"
#include "library/hints.h"

namespace tavo {

namespace {

// The messages that stand where a ';' was expected.
bool asks_for_semicolon(const Diagnostic& d)
{
    using namespace msg;
    for (Id id : {SEMICOLON_AFTER_CALL, SEMICOLON_AFTER_COMPOUND, SEMICOLON_EXPECTED, SEMICOLON_AFTER_UNTIL,
                  SEMICOLON_AFTER_ARGUMENTS, SEMICOLON_AFTER_READLN, SEMICOLON_AFTER_DECLARATION,
                  SEMICOLON_AFTER_PROCEDURE, SEMICOLON_AFTER_PROGRAM})
        if (is_message(d, id))
            return true;
    return false;
}

// What a statement or a declaration can end with.
bool ends_statement(const Word& w)
{
    return w.ends_operand() || w.is("END") || w.is("LONGINT") || w.is("INTEGER") || w.is("SHORTINT") || w.is("WORD") ||
           w.is("BYTE");
}

// What comes after a statement: the next one, or the word that ends a block.
bool begins_next(const Word& w) { return w.cls == TokenClass::Name || w.cls == TokenClass::Keyword; }

} // namespace

std::optional<std::size_t> missing_semicolon(const Diagnostic& d, const std::vector<Word>& words, std::size_t at)
{
    if (d.kind != DiagnosticKind::Error || !asks_for_semicolon(d) || at == 0 || at > words.size())
        return std::nullopt;
    const Word& before = words[at - 1];
    if (!ends_statement(before) || (at < words.size() && !begins_next(words[at])))
        return std::nullopt;
    return before.end();
}

} // namespace tavo
