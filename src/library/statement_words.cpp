#include "library/statement_words.h"

#include <algorithm>

namespace tavo {

bool opens_statement(const Word& w)
{
    return w.is(";") || w.is("BEGIN") || w.is("THEN") || w.is("ELSE") || w.is("DO") || w.is("REPEAT");
}

bool closes_statement(const Word& w) { return w.is("END") || w.is("ELSE") || w.is("UNTIL"); }

bool is_comparison(const Word& w)
{
    return w.is("==") || w.is("!=") || w.is("<") || w.is(">") || w.is("<=") || w.is(">=");
}

bool in_block(const std::vector<Word>& words, std::size_t at)
{
    long depth = 0;
    for (std::size_t i = 0; i < at && i < words.size(); ++i) {
        if (words[i].is("BEGIN"))
            ++depth;
        else if (words[i].is("END") && depth > 0)
            --depth;
    }
    return depth > 0;
}

std::size_t statement_start(const std::vector<Word>& words, std::size_t at)
{
    for (std::size_t i = std::min(at, words.size()); i-- > 0;)
        if (opens_statement(words[i]))
            return i + 1;
    return 0;
}

// No ';', BEGIN, END, ELSE or UNTIL can stand inside parentheses, so they
// end a statement however many parentheses a mistake left open.
std::size_t find_in_statement(const std::vector<Word>& words, std::size_t from, const char* text)
{
    long parentheses = 0;
    for (std::size_t i = from; i < words.size(); ++i) {
        if (parentheses <= 0 && words[i].is(text))
            return i;
        if (words[i].is(";") || words[i].is("BEGIN") || closes_statement(words[i]))
            return words.size();
        parentheses += words[i].is("(") ? 1 : words[i].is(")") ? -1 : 0;
    }
    return words.size();
}

namespace {

// After the statement's head, at `body`: the nested statement, and for an
// IF its ELSE part.
std::size_t after_body(const std::vector<Word>& words, std::size_t body, bool with_else)
{
    std::size_t end = statement_end(words, body);
    if (with_else && end < words.size() && words[end].is("ELSE"))
        end = statement_end(words, end + 1);
    return end;
}

} // namespace

std::size_t statement_end(const std::vector<Word>& words, std::size_t first)
{
    const std::size_t n = words.size();
    if (first >= n || closes_statement(words[first]))
        return first;
    const Word& w = words[first];
    if (w.is("BEGIN") || w.is("REPEAT")) {
        // To the matching END (or UNTIL and its condition's ';'), and the ';' after an END.
        long depth = 0;
        for (std::size_t i = first; i < n; ++i) {
            depth += words[i].is("BEGIN") || words[i].is("REPEAT") ? 1 : 0;
            if (words[i].is("END") || words[i].is("UNTIL")) {
                if (--depth > 0)
                    continue;
                if (words[i].is("UNTIL"))
                    i = std::min(n - 1, find_in_statement(words, i + 1, ";"));
                return i + 1 < n && words[i + 1].is(";") && words[i].is("END") ? i + 2 : i + 1;
            }
        }
        return n;
    }
    if (w.is("IF") || w.is("WHILE") || w.is("FOR")) {
        const std::size_t head_end = find_in_statement(words, first + 1, w.is("IF") ? "THEN" : "DO");
        return head_end == n ? head_end : after_body(words, head_end + 1, w.is("IF"));
    }
    for (std::size_t i = first; i < n; ++i) {
        if (words[i].is(";"))
            return i + 1;
        if (closes_statement(words[i]) || (i > first && words[i].is("BEGIN")))
            return i;
    }
    return n;
}

} // namespace tavo
