// Each rule reads the tokens around one token, with what the scan knows
// there: whether a condition or a statement begins, and how deep in BEGIN
// blocks it stands. A rule that finds its habit gives the bytes to mark and
// the repair, and the tokens that the habit covers (a comment of another
// language, a string in double quotes) are then not read again.

#include "library/habit_spots.h"

#include <algorithm>

#include "library/hints.h"
#include "library/statement_words.h"

namespace tavo {

namespace {

// Used to look at the word after a possible `++` and after WRITE. The parenthesis counts as a
// start too, so the WRITE rule has to exclude `(` itself before it asks here.
bool starts_operand(const Word& w)
{
    return w.cls == TokenClass::Name || w.cls == TokenClass::Number || w.cls == TokenClass::String || w.is("(") ||
           w.is("TRUE") || w.is("FALSE") || w.is("WHEREX") || w.is("WHEREY");
}

// Gives the operator that is true exactly when the given one is false, so `NOT x < 5` can be
// written `x >= 5`. The result is empty for a word outside the table; logical() passes a word that
// is_comparison has accepted.
std::string opposite(const Word& comparison)
{
    static const std::pair<const char*, const char*> pairs[] = {{"==", "!="}, {"!=", "=="}, {"<", ">="},
                                                                {">=", "<"},  {">", "<="},  {"<=", ">"}};
    for (const auto& [from, to] : pairs)
        if (comparison.is(from))
            return to;
    return "";
}

// The words of a condition: after IF up to THEN, after WHILE up to DO,
// after UNTIL up to its ';'.
struct Condition {
    // Indexes into the word list. The words of the condition are the half-open range from `first`
    // to `last`, and the two are equal when nothing stands between the keyword and its end.
    std::size_t keyword = 0;
    std::size_t first = 0;
    std::size_t last = 0; // exclusive
};

// One pass over the words of one program. find_conditions() must have run before the rules,
// because they ask condition_at(); after that run() visits the words in order and the rules share
// `resume_`, `depth_` and `in_procedure_`, so a rule called out of order would see the wrong
// state.
class Scan {
public:
    // Keeps references to all three arguments, so they must outlive the scan.
    Scan(const std::vector<Word>& words, const SourceText& text, const std::vector<Symbol>& symbols)
        : w_(words), text_(text), symbols_(symbols)
    {
    }

    std::vector<HabitSpot> run();

private:
    // True when no byte lies between word i and the next one. This tells `:=` from `: =`, and it
    // is false for the last word, so pair() can read i + 1 without a check of its own.
    bool adjacent(std::size_t i) const { return i + 1 < w_.size() && w_[i].end() == w_[i + 1].offset; }
    bool pair(std::size_t i, const char* a, const char* b) const
    {
        return adjacent(i) && w_[i].is(a) && w_[i + 1].is(b);
    }
    // Judges by the word before, so the very first word of the text does not count as a
    // statement's start.
    bool statement_start(std::size_t i) const { return i > 0 && opens_statement(w_[i - 1]); }
    bool undeclared_word(std::size_t i, std::initializer_list<const char*> words) const;
    const Condition* condition_at(std::size_t i) const;
    // Index of the first word at or after `from` that is `text` at depth 0
    // of parentheses, before `until` (exclusive), or `until`.
    std::size_t find(std::size_t from, std::size_t until, const char* text) const;
    // An edit over the whole of word i; an empty text deletes it.
    ByteEdit replace(std::size_t i, std::string text) const { return {w_[i].offset, w_[i].end(), std::move(text)}; }
    void add(std::string_view title, std::size_t begin, std::size_t end, std::vector<ByteFix> fixes = {});

    void find_conditions();
    bool other_comment(std::size_t i);
    bool double_quote(std::size_t i);
    bool operators(std::size_t i);
    bool logical(std::size_t i);
    bool condition_rules(const Condition& c);
    bool statement_rules(std::size_t i);
    bool end_point(std::size_t i);

    const std::vector<Word>& w_;
    const SourceText& text_;
    const std::vector<Symbol>& symbols_;
    // The largest size_t, which cannot be the index of a condition.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    // In the order of their keywords and without overlap; run() walks them with a cursor that
    // moves forward and depends on that order.
    std::vector<Condition> conditions_;
    std::vector<std::size_t> condition_of_; // for each word, the condition it belongs to, or kNone
    std::vector<HabitSpot> spots_;
    std::size_t resume_ = 0; // words before it belong to a spot already found
    // Changed in end_point() alone, and words that are skipped through `resume_` do not reach it,
    // so a BEGIN inside a `(* *)` comment does not count.
    long depth_ = 0;         // of BEGIN ... END
    // Set by a PROCEDURE outside any block and cleared by the END that brings the depth back to 0,
    // so the main block's END finds it false.
    bool in_procedure_ = false;
};

bool Scan::undeclared_word(std::size_t i, std::initializer_list<const char*> words) const
{
    if (!w_[i].is_name() || std::none_of(words.begin(), words.end(), [&](const char* x) { return w_[i].is(x); }))
        return false;
    // The symbol list is searched without regard to scope: a name declared anywhere in the program
    // turns the habit off for that word everywhere.
    return std::none_of(symbols_.begin(), symbols_.end(),
                        [&](const Symbol& s) { return same_name(s.name, w_[i].upper); });
}

const Condition* Scan::condition_at(std::size_t i) const
{
    // The size check covers a call before find_conditions() has filled the table; such a word
    // belongs to no condition.
    const std::size_t c = i < condition_of_.size() ? condition_of_[i] : kNone;
    return c == kNone ? nullptr : &conditions_[c];
}

std::size_t Scan::find(std::size_t from, std::size_t until, const char* text) const
{
    long parentheses = 0;
    for (std::size_t i = from; i < until; ++i) {
        // The match is tested before the depth changes, so searching for `)` from just inside a
        // `(` finds its partner: in `a + (b) )` the first `)` is passed at depth 1 and the second
        // is returned at depth 0.
        if (parentheses == 0 && w_[i].is(text))
            return i;
        parentheses += w_[i].is("(") ? 1 : w_[i].is(")") ? -1 : 0;
    }
    return until;
}

void Scan::add(std::string_view title, std::size_t begin, std::size_t end, std::vector<ByteFix> fixes)
{
    // `title` is stored as a view, so it must be text that lives on, such as the literals the
    // rules pass. It must also equal a title in habits() letter for letter, or habit_note() finds
    // no note for the spot.
    spots_.push_back({title, begin, end, std::move(fixes)});
}

void Scan::find_conditions()
{
    condition_of_.assign(w_.size(), kNone);
    for (std::size_t i = 0; i < w_.size(); ++i) {
        const bool loop = w_[i].is("WHILE"), until = w_[i].is("UNTIL");
        if (!w_[i].is("IF") && !loop && !until)
            continue;
        std::size_t end = i + 1;
        // A condition also ends at `;`, BEGIN, END or ELSE, so that a forgotten THEN or DO does
        // not pull the following statements into it: in `IF x > 0 x = 1;` it stops at the `;`.
        while (end < w_.size() &&
               !w_[end].is(until  ? ";"
                           : loop ? "DO"
                                  : "THEN") &&
               !w_[end].is(";") && !w_[end].is("BEGIN") && !w_[end].is("END") && !w_[end].is("ELSE"))
            ++end;
        // The keyword and the word that ends the condition stay outside, so condition_at() gives
        // null for IF and THEN themselves.
        for (std::size_t k = i + 1; k < end; ++k)
            condition_of_[k] = conditions_.size();
        conditions_.push_back({i, i + 1, end});
        // Goes on at the word that ended the condition. With words 4 to 6 in the condition, `end`
        // is 7, i becomes 6 and the loop steps to 7, so a keyword inside a condition opens no
        // second one.
        i = end > i + 1 ? end - 1 : i;
    }
}

// `(* ... *)` and `// ...`: the whole comment becomes one in braces.
bool Scan::other_comment(std::size_t i)
{
    const bool slashes = pair(i, "/", "/");
    if (!slashes && !pair(i, "(", "*"))
        return false;
    const std::string_view bytes = text_.bytes();
    // The search for the closing mark starts behind the opening one, so the `*` of `(*)` is not
    // taken as part of `*)`.
    const std::size_t open = w_[i].offset, body = w_[i + 1].end();
    std::size_t close = 0, after = 0;
    if (slashes) {
        // The line is a view into the same bytes, which is why its pointer minus the start of the
        // text gives an offset. The comment ends where the line does.
        const std::string_view line = text_.line(w_[i].start.line);
        close = static_cast<std::size_t>(line.data() - bytes.data()) + line.size();
        after = close;
    } else {
        close = bytes.find("*)", body);
        // A `(*` that is not closed covers the rest of the text, and it gets no fix because there
        // is no closing mark to change.
        after = close == std::string_view::npos ? bytes.size() : close + 2;
    }
    // The edits change the comment's marks and never copy its text: an
    // editor's text can hold characters that the compiled bytes do not.
    std::vector<ByteFix> fixes;
    // A brace inside the comment rules the fix out: a `}` in the text would end the new comment
    // early.
    if (close != std::string_view::npos &&
        bytes.substr(body, close - body).find_first_of("{}") == std::string_view::npos) {
        // Blanks at the end of a `//` line stay behind the new brace, so `// start  ` becomes `{
        // start }` followed by the two blanks. Without this the brace would stand after them.
        std::size_t end = close;
        while (slashes && end > body && (bytes[end - 1] == ' ' || bytes[end - 1] == '\t'))
            --end;
        fixes.push_back({"write the comment in braces",
                         true,
                         {{open, body, "{"}, slashes ? ByteEdit{end, end, " }"} : ByteEdit{close, close + 2, "}"}}});
    }
    // The opening mark alone is shown as the spot, while `resume_` skips the whole comment, so
    // that its words are not searched for habits.
    add("`(* *)` or `//` comments", open, body, std::move(fixes));
    resume_ = word_from(w_, after);
    return true;
}

// "text" becomes 'text', unless the text holds a ' (TAVO has no way to
// write one inside a literal).
bool Scan::double_quote(std::size_t i)
{
    if (w_[i].cls != TokenClass::Other || !w_[i].is("\""))
        return false;
    const std::string_view line = text_.line(w_[i].start.line);
    // Columns count from 1, indexes into the line from 0.
    const std::size_t at = static_cast<std::size_t>(w_[i].start.column - 1);
    const std::size_t close = line.find('"', at + 1);
    std::vector<ByteFix> fixes;
    std::size_t end = w_[i].end();
    if (close != std::string_view::npos) {
        // `close - at` is the distance between the two quotes. For `\"Hi\"` it is 3, so `end` lies
        // 4 bytes after the opening quote, just behind the closing one. Without a closing quote on
        // the line, the opening one alone is marked and no fix is offered.
        end = w_[i].offset + (close - at) + 1;
        if (line.substr(at + 1, close - at - 1).find('\'') == std::string_view::npos)
            fixes.push_back({"write the string in single quotes", true, {replace(i, "'"), {end - 1, end, "'"}}});
    }
    add("`\"` for strings", w_[i].offset, end, std::move(fixes));
    resume_ = word_from(w_, end);
    return true;
}

// `:=`, `<>`, `==` as an assignment, `++` and `--`, DIV and MOD.
bool Scan::operators(std::size_t i)
{
    const Word& w = w_[i];
    // TAVO's tokens for `:=` are `:` and `=`, so the habit shows as two adjacent words, and the
    // edit covers both.
    if (pair(i, ":", "=")) {
        add("`:=` for assignment", w.offset, w_[i + 1].end(),
            {{"replace ':=' with '='", true, {{w.offset, w_[i + 1].end(), "="}}}});
        resume_ = i + 2;
        return true;
    }
    if (pair(i, "<", ">")) {
        add("`<>` for not equal", w.offset, w_[i + 1].end(),
            {{"replace '<>' with '!='", true, {{w.offset, w_[i + 1].end(), "!="}}}});
        resume_ = i + 2;
        return true;
    }
    // `==` counts as an assignment only directly after a name that begins a statement, outside any
    // condition; elsewhere it is an ordinary comparison.
    if (w.is("==") && i > 0 && w_[i - 1].is_name() && statement_start(i - 1) && condition_at(i) == nullptr) {
        add("`==` for assignment", w.offset, w.end(), {{"replace '==' with '='", true, {replace(i, "=")}}});
        return true;
    }
    const bool plus = pair(i, "+", "+"), minus = pair(i, "-", "-");
    // An operand must stand before the pair and none after it. This marks `x++;` but leaves `a--b`
    // alone, where the second sign belongs to `b`.
    if ((plus || minus) && i > 0 && w_[i - 1].ends_operand() && (i + 2 >= w_.size() || !starts_operand(w_[i + 2]))) {
        // As a statement of its own, `x++` is marked whole and becomes INC(x).
        std::vector<ByteFix> fixes;
        std::size_t begin = w.offset;
        if (w_[i - 1].is_name() && statement_start(i - 1)) {
            begin = w_[i - 1].offset;
            // The name is copied from the source bytes rather than from `upper`, so `Cnt++`
            // becomes `INC(Cnt)` in the writer's own spelling. Inside a larger expression there is
            // no such call to write, so the pair is marked without a fix.
            const std::string call = std::string(plus ? "INC(" : "DEC(") +
                                     std::string(text_.bytes().substr(w_[i - 1].offset, w_[i - 1].length)) + ")";
            fixes.push_back({"replace it with '" + call + "'", true, {{begin, w_[i + 1].end(), call}}});
        }
        add("`++` and `--`", begin, w_[i + 1].end(), std::move(fixes));
        resume_ = i + 2;
        return true;
    }
    // An operand before the word and some word after it are required, so a stray DIV or MOD is not
    // taken for a division.
    if (undeclared_word(i, {"DIV", "MOD"}) && i > 0 && w_[i - 1].ends_operand() && i + 1 < w_.size()) {
        const std::string by = w.is("DIV") ? "/" : "%";
        add("`DIV` and `MOD`", w.offset, w.end(),
            {{"replace '" + w.upper + "' with '" + by + "'", true, {replace(i, by)}}});
        return true;
    }
    return false;
}

// AND, OR, NOT, XOR, && and || (TAVO has none of them).
bool Scan::logical(std::size_t i)
{
    const bool ampersands = pair(i, "&", "&"), bars = pair(i, "|", "|");
    if (!ampersands && !bars && !undeclared_word(i, {"AND", "OR", "NOT", "XOR"}))
        return false;
    const std::size_t last = ampersands || bars ? i + 1 : i;
    std::vector<ByteFix> fixes;
    const Condition* c = condition_at(i);
    // Only a NOT that opens the condition gets this fix. In `IF NOT x == 1 THEN` the first edit
    // deletes from NOT up to `x` and the second turns `==` into `!=`, which leaves `IF x != 1
    // THEN`. Without a comparison after it there is nothing to turn round, and the spot has no
    // fix.
    if (c != nullptr && w_[i].is("NOT") && i == c->first) {
        std::size_t op = i + 1;
        while (op < c->last && !is_comparison(w_[op]))
            ++op;
        if (op < c->last)
            fixes.push_back({"write the opposite comparison",
                             true,
                             {{w_[i].offset, w_[i + 1].offset, ""}, replace(op, opposite(w_[op]))}});
    } else if (c != nullptr && w_[c->keyword].is("IF") && (ampersands || w_[i].is("AND"))) {
        // `IF x > 0 AND x < 9 THEN` becomes `IF x > 0 THEN IF x < 9 THEN`. This needs the THEN of
        // an IF, so conditions of WHILE and UNTIL get no such fix, and neither do OR and XOR.
        fixes.push_back(
            {"test the second comparison in an IF of its own", false, {{w_[i].offset, w_[last].end(), "THEN IF"}}});
    }
    add("`AND`, `OR`, `NOT` in a condition", w_[i].offset, w_[last].end(), std::move(fixes));
    resume_ = last + 1;
    return true;
}

// `=` for `==`, a comparison in parentheses, a condition without one.
bool Scan::condition_rules(const Condition& c)
{
    if (c.first >= c.last)
        return false;
    bool compared = false;
    // `c.last` stands for \"no `=` found\".
    std::size_t equals = c.last;
    // Despite its name, `deepest_comparison` keeps the depth of the first comparison met, and -1
    // while there is none.
    long parentheses = 0, deepest_comparison = -1;
    for (std::size_t i = c.first; i < c.last; ++i) {
        // An opening parenthesis is counted before the word is judged and a closing one after it,
        // so both belong to the level they enclose.
        parentheses += w_[i].is("(") ? 1 : 0;
        // An `=` directly after `:` is part of `:=` and is left to operators().
        if (is_comparison(w_[i]) || (w_[i].is("=") && !(i > 0 && adjacent(i - 1) && w_[i - 1].is(":")))) {
            compared = compared || parentheses == 0;
            if (deepest_comparison < 0)
                deepest_comparison = parentheses;
            if (w_[i].is("=") && parentheses == 0 && equals == c.last)
                equals = i;
        }
        if (pair(i, "<", ">") || pair(i, ":", "="))
            compared = true; // the rules of those operators speak for them
        if (w_[i].is_name() && (w_[i].is("AND") || w_[i].is("OR") || w_[i].is("NOT") || w_[i].is("XOR")))
            compared = true; // the logical rule speaks for it
        parentheses -= w_[i].is(")") ? 1 : 0;
    }
    bool other_comparison = false;
    for (std::size_t i = c.first; i < c.last; ++i)
        other_comparison = other_comparison || is_comparison(w_[i]);
    // Changes the first `=` outside parentheses, and only if the condition has no real comparison
    // at all; otherwise a second `==` would make two comparisons of one.
    if (equals < c.last && !other_comparison) {
        add("`=` in a condition", w_[equals].offset, w_[equals].end(),
            {{"replace '=' with '=='", true, {replace(equals, "==")}}});
        return true;
    }
    const std::size_t last = c.last - 1;
    // Both ends being parentheses is not enough, as they may belong to different pairs. find()
    // returns `last` when no earlier `)` closes the first `(`: that holds for `(x > 0)` but not
    // for `(x > 0) + (y)`, where it stops at the `)` after 0.
    if (!compared && deepest_comparison == 1 && w_[c.first].is("(") && w_[last].is(")") &&
        find(c.first + 1, last, ")") == last) {
        add("a comparison in parentheses", w_[c.first].offset, w_[c.first].end(),
            {{"remove the parentheses", true, {replace(c.first, ""), replace(last, "")}}});
        return true;
    }
    if (!compared && deepest_comparison < 0) {
        // The fix inserts text behind the last word and replaces nothing: `WHILE x DO` becomes
        // `WHILE x != 0 DO`.
        add("a condition without a comparison", w_[c.first].offset, w_[last].end(),
            {{"compare with 0", false, {{w_[last].end(), w_[last].end(), " != 0"}}}});
        return true;
    }
    return false;
}

// A ';' that ends no statement, READLN of several variables, WRITE
// without parentheses.
bool Scan::statement_rules(std::size_t i)
{
    const Word& w = w_[i];
    // The depth check leaves the declarations alone.
    if (w.is(";") && depth_ > 0 && i > 0 && (opens_statement(w_[i - 1]))) {
        // After `;`, BEGIN or REPEAT the extra `;` can go without changing what runs. After a word
        // like THEN or DO, removing it makes the next statement the body, so that fix carries
        // false instead.
        const bool doubled = w_[i - 1].is(";") || w_[i - 1].is("BEGIN") || w_[i - 1].is("REPEAT");
        add("an empty statement", w.offset, w.end(), {{"remove this ';'", doubled, {replace(i, "")}}});
        return true;
    }
    if (w.is("READLN") && i + 3 < w_.size() && w_[i + 1].is("(") && w_[i + 2].is_name() && w_[i + 3].is(",")) {
        ByteFix fix{"read each variable with a READLN of its own", true, {}};
        // The search for the closing parenthesis stops at the statement's `;`, so a missing `)`
        // does not draw commas of later statements into the fix.
        const std::size_t close = find(i + 2, std::min(w_.size(), find(i + 2, w_.size(), ";")), ")");
        for (std::size_t k = i + 3; k < close && k + 1 < w_.size(); ++k)
            if (w_[k].is(","))
                fix.edits.push_back({w_[k].offset, w_[k + 1].offset, "); READLN("});
        add("several variables in one `READLN`", w_[i + 3].offset, w_[i + 3].end(), {fix});
        return true;
    }
    // The item must stand on the same line. A name on the next line after a bare WRITELN more
    // likely begins a new statement.
    if ((w.is("WRITE") || w.is("WRITELN")) && i + 1 < w_.size() && !w_[i + 1].is("(") && !w_[i + 1].is(";") &&
        w_[i + 1].start.line == w.start.line && starts_operand(w_[i + 1])) {
        std::size_t end = i + 1;
        while (end < w_.size() && !w_[end].is(";") && !w_[end].is("END") && !w_[end].is("ELSE") && !w_[end].is("UNTIL"))
            ++end;
        add("`WRITE` without parentheses", w_[i + 1].offset, w_[i + 1].end(),
            {{"put the items in parentheses",
              true,
              {{w.end(), w_[i + 1].offset, "("}, {w_[end - 1].end(), w_[end - 1].end(), ")"}}}});
        return true;
    }
    return false;
}

// END. closing a procedure, with the main block still to come.
bool Scan::end_point(std::size_t i)
{
    // Besides looking for its habit, this keeps the block depth for statement_rules(), so run()
    // calls it first for every word that it does not skip. True means that the habit was found.
    const Word& w = w_[i];
    if (w.is("PROCEDURE") && depth_ == 0)
        in_procedure_ = true;
    if (w.is("BEGIN"))
        ++depth_;
    // An END with no open block is passed over, which keeps the depth from going below 0.
    if (!w.is("END") || depth_ == 0)
        return false;
    if (--depth_ > 0 || !in_procedure_)
        return false;
    in_procedure_ = false;
    // A word must follow the point. In `PROCEDURE q; BEGIN END. BEGIN q; END.` the first `END.` is
    // marked, while a program that stops right after `END.` gets no spot.
    if (i + 2 >= w_.size() || !w_[i + 1].is("."))
        return false;
    add("`END.` after a procedure", w_[i + 1].offset, w_[i + 1].end(),
        {{"end the procedure with 'END;'", true, {replace(i + 1, ";")}}});
    resume_ = i + 2;
    return true;
}

std::vector<HabitSpot> Scan::run()
{
    find_conditions();
    std::size_t next_condition = 0;
    for (std::size_t i = 0; i < w_.size(); ++i) {
        while (next_condition < conditions_.size() && conditions_[next_condition].keyword < i)
            ++next_condition;
        // A condition is judged as a whole when its keyword is reached. The `resume_` test drops
        // conditions that find_conditions() saw inside a comment or a quoted string.
        if (next_condition < conditions_.size() && conditions_[next_condition].keyword == i && i >= resume_)
            condition_rules(conditions_[next_condition]);
        if (i < resume_ || end_point(i))
            continue;
        // At most one of these rules marks a word, and the order counts: the comment and string
        // rules come first because they take their contents out of the scan.
        if (!other_comment(i) && !double_quote(i) && !operators(i) && !logical(i))
            statement_rules(i);
    }
    // Spots are not found in source order. In `IF a++ = 1 THEN` the `=` is added at the IF, before
    // the scan reaches the `++` that stands to its left.
    std::stable_sort(spots_.begin(), spots_.end(),
                     [](const HabitSpot& a, const HabitSpot& b) { return a.begin < b.begin; });
    return spots_;
}

} // namespace

std::vector<HabitSpot> find_habits(const std::vector<Word>& words, const SourceText& text,
                                   const std::vector<Symbol>& symbols)
{
    // The scan lives for this one expression, so its references to the arguments stay valid, and
    // the spots are returned by value.
    return Scan(words, text, symbols).run();
}

std::string habit_note(std::string_view title)
{
    // The title must match exactly; an unknown one gives an empty note.
    for (const Habit& h : habits())
        if (h.title == title)
            return std::string(h.note);
    return "";
}

} // namespace tavo
