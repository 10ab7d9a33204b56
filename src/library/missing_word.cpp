#include "library/missing_word.h"

#include <algorithm>
#include <cctype>

#include "diagnostics/messages.h"
#include "library/hints.h"
#include "library/statement_words.h"

namespace tavo {

namespace {

using namespace msg;

// The messages that stand where a ';' was expected.
const Id kSemicolon[] = {SEMICOLON_AFTER_CALL,        SEMICOLON_AFTER_COMPOUND,  SEMICOLON_EXPECTED,
                         SEMICOLON_AFTER_UNTIL,       SEMICOLON_AFTER_ARGUMENTS, SEMICOLON_AFTER_READLN,
                         SEMICOLON_AFTER_DECLARATION, SEMICOLON_AFTER_PROCEDURE, SEMICOLON_AFTER_PROGRAM};
// Those where a ')' was.
const Id kParenthesis[] = {PAREN_AFTER_WRITE_ITEMS, PAREN_AFTER_READLN_VARIABLE, PAREN_AFTER_ARGUMENTS,
                           PAREN_IN_EXPRESSION};

bool any(const Diagnostic& d, const Id* first, const Id* last)
{
    return std::any_of(first, last, [&](Id id) { return is_message(d, id); });
}

// What a statement or a declaration can end with.
bool ends_statement(const Word& w)
{
    return w.ends_operand() || w.is("END") || w.is("LONGINT") || w.is("INTEGER") || w.is("SHORTINT") || w.is("WORD") ||
           w.is("BYTE");
}

// What comes after a statement: the next one, or the word that ends a block.
bool begins_next(const Word& w) { return w.cls == TokenClass::Name || w.cls == TokenClass::Keyword; }

// A keyword written as the statement's first word is: in small letters if
// that one is.
std::string spelled_as(std::string keyword, std::string_view source_word)
{
    if (!source_word.empty() && std::islower(static_cast<unsigned char>(source_word.front())))
        for (char& c : keyword)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return keyword;
}

} // namespace

std::optional<MissingWord> missing_word(const Diagnostic& d, const std::vector<Word>& words, std::size_t at,
                                        const SourceText& text)
{
    if (d.kind != DiagnosticKind::Error || at == 0 || at > words.size())
        return std::nullopt;
    const Word& before = words[at - 1];
    const bool at_end = at == words.size();
    // The word in the gap's place: the next statement, a word that ends a
    // block, or one on a later line.
    const bool next_statement = at_end || begins_next(words[at]);
    if (any(d, std::begin(kSemicolon), std::end(kSemicolon)))
        return ends_statement(before) && next_statement ? std::optional<MissingWord>({before.end(), ";"})
                                                        : std::nullopt;
    if (any(d, std::begin(kParenthesis), std::end(kParenthesis)))
        return before.ends_operand() && !before.is(")") && (at_end || words[at].is(";") || closes_statement(words[at]))
                   ? std::optional<MissingWord>({before.end(), ")"})
                   : std::nullopt;
    const bool then = is_message(d, THEN_AFTER_IF);
    if (!then && !is_message(d, DO_AFTER_WHILE) && !is_message(d, DO_AFTER_FOR))
        return std::nullopt;
    // A THEN or DO is missing before the statement on the next line, or
    // before a keyword; a name on the same line (`TO 9 STEP 2 DO`) is a word
    // too many. The head's keyword gives the case of the word to insert.
    const std::size_t head = statement_start(words, at - 1);
    const bool next_line = at_end || words[at].start.line > before.start.line;
    if (!before.ends_operand() || !next_statement || head >= words.size() ||
        !(next_line || words[at].cls == TokenClass::Keyword))
        return std::nullopt;
    const std::string_view first = text.bytes().substr(words[head].offset, words[head].length);
    return MissingWord{before.end(), " " + spelled_as(then ? "THEN" : "DO", first)};
}

} // namespace tavo
