/*
 * Proposes one replacement for a misspelt name. The message decides which candidates are offered:
 * type names, or symbols visible at the word plus statement keywords where a statement can begin.
 * Best measures each with distance and keeps the nearest, giving an empty string when none is
 * close enough or two different ones are equally near. Keywords then take the letter case of the
 * source word.
 */
#include "library/name_suggestion.h"

#include <algorithm>
#include <cctype>

#include "diagnostics/messages.h"
#include "library/hints.h"

namespace tavo {

namespace {

// The words that can begin a statement, or end the block it stands in.
const char* const kStatements[] = {"WRITELN", "WRITE", "READLN", "CLRSCR", "GOTOXY", "INC",    "DEC",   "ADD",
                                   "SUB",     "BEGIN", "END",    "IF",     "WHILE",  "REPEAT", "UNTIL", "FOR"};
const char* const kTypes[] = {"INTEGER", "LONGINT", "SHORTINT", "WORD", "BYTE"};

std::string capitals(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Edits between the two (insertions, deletions, replacements and swaps of
// neighbours), ignoring case.
std::size_t distance(std::string_view a_text, std::string_view b_text)
{
    const std::string a = capitals(a_text), b = capitals(b_text);
    // d[i][j] is the distance between the first i letters of a and the first j of b; row and
    // column 0 are pure deletions and insertions.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // Swapped neighbours cost one edit instead of two: WRITLEN reaches WRITELN at d[4][4]
            // + 1 = 1.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// Keeps the nearest candidate offered so far. The word is held as a view, so its text must outlive
// the object.
class Best {
public:
    explicit Best(std::string_view word) : word_(word), limit_(word.size() <= 4 ? 1 : 2) {}
    void offer(std::string_view candidate)
    {
        if (same_name(candidate, word_) || candidate.size() > 64)
            return;
        // At most half of the longer name may differ: `y` is no typo of `x`.
        const std::size_t d = distance(word_, candidate);
        // Exactly half is already too much: AB and AC give 2 * 1 >= 2 and are refused, ABC and ABD
        // give 2 < 3 and pass.
        if (d > limit_ || 2 * d >= std::max(word_.size(), candidate.size()))
            return;
        if (d < best_) {
            best_ = d;
            name_ = std::string(candidate);
            // A nearer candidate ends an earlier tie; the same name offered twice, say from two
            // scopes, does not make one.
            tie_ = false;
        } else if (d == best_ && !same_name(candidate, name_)) {
            tie_ = true;
        }
    }
    std::string result() const { return tie_ ? "" : name_; }

private:
    std::string_view word_;
    std::size_t limit_;
    std::size_t best_ = static_cast<std::size_t>(-1);
    std::string name_;
    bool tie_ = false;
};

// A keyword written as the word was: in small letters if it is.
std::string in_case_of(std::string_view word, std::string keyword)
{
    // A single capital is enough to keep the keyword in capitals: `writln` gives `writeln`, but
    // `Writln` gives `WRITELN`.
    if (std::none_of(word.begin(), word.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)); }))
        for (char& c : keyword)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return keyword;
}

// The procedure whose declarations or body hold word `at`, or "" in the
// main program: BEGIN ... END at the outer level after PROCEDURE.
std::string procedure_at(const std::vector<Word>& words, std::size_t at)
{
    std::string procedure;
    long depth = 0;
    // The name is set at depth 0 and kept through the declarations and nested blocks, until the
    // END that brings the depth back to 0.
    for (std::size_t i = 0; i < at; ++i) {
        if (depth == 0 && words[i].is("PROCEDURE"))
            procedure = i + 1 < words.size() && words[i + 1].is_name() ? words[i + 1].upper : "";
        else if (words[i].is("BEGIN"))
            ++depth;
        else if (words[i].is("END") && depth > 0 && --depth == 0)
            procedure.clear();
    }
    return procedure;
}

} // namespace

std::string suggested_name(const Diagnostic& d, const std::vector<Word>& words, std::size_t at,
                           const std::vector<Symbol>& symbols)
{
    if (at >= words.size() || !words[at].is_name())
        return "";
    const Word& word = words[at];
    Best best(word.upper);
    if (is_message(d, msg::TYPE_EXPECTED)) {
        for (const char* type : kTypes)
            best.offer(type);
        return in_case_of(std::string_view(d.token), best.result());
    }
    // The message must be about this very word, or the suggestion would replace a different one.
    if (!is_message(d, msg::NOT_DEFINED) || !same_name(d.token, word.upper))
        return "";
    const std::string procedure = procedure_at(words, at);
    auto declared_before = [&](const Symbol& s) {
        return s.declared.line < word.start.line ||
               (s.declared.line == word.start.line && s.declared.column < word.start.column);
    };
    // Locals of other procedures are not offered, nor names declared at or after the word.
    for (const Symbol& s : symbols)
        if (declared_before(s) && (s.scope.empty() || (!procedure.empty() && same_name(s.scope, procedure))))
            best.offer(s.name);
    const bool statement = at == 0 || words[at - 1].is(";") || words[at - 1].is("BEGIN") || words[at - 1].is("THEN") ||
                           words[at - 1].is("ELSE") || words[at - 1].is("DO") || words[at - 1].is("REPEAT");
    if (statement)
        for (const char* keyword : kStatements)
            best.offer(keyword);
    const std::string name = best.result();
    const bool keyword =
        std::any_of(std::begin(kStatements), std::end(kStatements), [&](const char* k) { return same_name(k, name); });
    // A declared name is returned as its symbol spells it; an empty result matches no keyword and
    // passes through.
    return keyword ? in_case_of(d.token, name) : name;
}

} // namespace tavo
