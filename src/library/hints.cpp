// The habits table. Each rule was found by compiling the habit with tavo and
// looking at the token that was current when its first message came: the
// message's column points at that token, so the rule reads the source text
// there. Later messages of the same mistake mostly stand elsewhere and get
// no note, or the same one.

#include "library/hints.h"

#include <algorithm>
#include <cctype>

namespace tavo {

namespace {

// The cast is needed because isalnum is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

std::string capitals(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// One past the last byte of `text` that is no blank, line end or comment.
std::size_t significant_end(std::string_view text)
{
    // Walks back from the end, since blanks and comments can alternate. For `x = 1; { note } ` it
    // drops the blank, jumps from `}` to its `{`, drops the blank before that and stops behind the
    // `;`. A `}` with no `{` before it counts as an ordinary byte.
    std::size_t end = text.size();
    while (end > 0) {
        const char c = text[end - 1];
        if (c == '}' && text.rfind('{', end - 1) != std::string_view::npos)
            end = text.rfind('{', end - 1);
        else if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            --end;
        else
            break;
    }
    return end;
}

// Compares whole words, so ANDY is not AND. The candidates must be in capitals, because
// Spot::word() returns capitals.
bool any_of_words(const Spot& spot, std::initializer_list<std::string_view> words)
{
    const std::string w = spot.word();
    for (std::string_view candidate : words)
        if (w == candidate)
            return true;
    return false;
}

// ---------------------------------------------------------------- the rules

bool pascal_assignment(const Spot& s) { return s.text_is(":="); }
// The `<` has already been read as a comparison when the message comes, so the column points at
// the `>` and the rule looks one byte back.
bool pascal_not_equal(const Spot& s) { return s.text_is(">") && s.byte_before_is('<'); }
bool other_comment(const Spot& s) { return s.text_is("(*") || s.text_is("//"); }

bool logical_operator(const Spot& s)
{
    return any_of_words(s, {"AND", "OR", "NOT", "XOR"}) || s.text_is("&&") || s.text_is("||");
}

// Because text_is() compares a prefix, `<` and `>` also cover `<=` and `>=`.
bool comparison(const Spot& s) { return s.text_is("==") || s.text_is("!=") || s.text_is("<") || s.text_is(">"); }

// Not after a ";" that is there: an earlier mistake may have taken that
// ";" for something else.
bool word_else(const Spot& s) { return s.word() == "ELSE" && s.previous_byte() != ';'; }
// As with ELSE, a `;` that is already there means that the message has another cause.
bool word_end_or_until(const Spot& s) { return any_of_words(s, {"END", "UNTIL"}) && s.previous_byte() != ';'; }

bool statement_on_next_line(const Spot& s)
{
    return !s.word().empty() && s.line_end_before() && s.previous_byte() != ';';
}

// Accepts any place behind a FOR on the same line, whatever stands at the column. Rules that look
// more closely at the same messages must therefore come earlier in the table.
bool after_for(const Spot& s) { return s.word_before("FOR"); }
bool double_quote(const Spot& s) { return s.text_is("\""); }
// The second test is needed because `=` is also a prefix of `==`.
bool single_equals(const Spot& s) { return s.text_is("=") && !s.text_is("=="); }
// The message comes at the word that ends the condition: THEN after IF, DO after WHILE, `;` after
// UNTIL.
bool no_comparison(const Spot& s) { return any_of_words(s, {"THEN", "DO"}) || s.text_is(";"); }
bool double_equals(const Spot& s) { return s.text_is("=="); }

bool empty_statement(const Spot& s)
{
    if (!s.text_is(";"))
        return false;
    // Empty when the last byte is a `;`, which is why that case is tested by the byte itself.
    const std::string w = s.previous_word();
    return s.previous_byte() == ';' || w == "BEGIN" || w == "THEN" || w == "ELSE" || w == "DO" || w == "REPEAT";
}

bool increment(const Spot& s) { return s.text_is("++") || s.text_is("--"); }
bool div_mod(const Spot& s) { return any_of_words(s, {"DIV", "MOD"}); }
bool comma(const Spot& s) { return s.text_is(","); }
// For a habit that its message alone identifies. It accepts every place, so other habits that list
// the same message need a place before it in the table.
bool anything(const Spot&) { return true; }
bool parenthesis(const Spot& s) { return s.text_is("("); }

// After a VAR section FUNCTION reads as one more variable, and the message
// comes at the function's name.
bool word_function(const Spot& s) { return s.word() == "FUNCTION" || s.previous_word() == "FUNCTION"; }

// Numbers and signs fail this test, because word() is empty for them.
bool a_word(const Spot& s) { return !s.word().empty(); }
bool final_point(const Spot& s) { return s.text_is("."); }

using namespace msg;

// The messages where a statement's ";" was expected.
const std::vector<Id> kSemicolonMessages = {
    SEMICOLON_AFTER_CALL,         SEMICOLON_AFTER_COMPOUND,    SEMICOLON_EXPECTED,
    SEMICOLON_AFTER_UNTIL,        SEMICOLON_AFTER_ARGUMENTS,   WRITE_ARGUMENTS,
    PAREN_BEFORE_READLN_VARIABLE, PAREN_AFTER_READLN_VARIABLE, SEMICOLON_AFTER_READLN};
// Two habits share these messages, and the text at the column separates them: an `=` in one case,
// the word or `;` that ends the condition in the other.
const std::vector<Id> kConditionMessages = {COMPARISON_IN_IF, COMPARISON_IN_LOOP};

// The order matters, because hint_for() takes the first entry that fits. `==` for assignment
// stands before the FOR entry, which would otherwise answer for `FOR i == 1` as well. The two
// message lists above are copied into the table when it is built, so they must be defined before
// it. The titles are also keys: the scan in habit_spots.cpp names its spots with the same strings.
const std::vector<Habit> kHabits = {
    {"`:=` for assignment",
     {},
     pascal_assignment,
     "TAVO assigns with a single `=`: `x = 1;`, `FOR i = 1 TO 9 DO`, `CONST c = 1;` (`:=` is read as `:` and `=`)",
     "BEGIN x := 1; END."},
    {"`<>` for not equal",
     {},
     pascal_not_equal,
     "TAVO writes \"not equal\" as `!=`: `IF x != 1 THEN`",
     "BEGIN IF x <> 1 THEN x = 2; END."},
    {"`(* *)` or `//` comments",
     {},
     other_comment,
     "comments in TAVO stand between `{` and `}`; `(* *)` and `//` are read as operators",
     "BEGIN (* start *) x = 1; END."},
    {"`AND`, `OR`, `NOT` in a condition",
     {},
     logical_operator,
     "a condition is exactly one comparison: TAVO has no AND, OR or NOT; nest the statements instead (`IF x >= 0 "
     "THEN IF x <= 9 THEN ...`) and write NOT as the opposite comparison",
     "BEGIN IF x > 0 AND x < 9 THEN x = 1; END."},
    {"a comparison in parentheses",
     {PAREN_IN_EXPRESSION},
     comparison,
     "a condition is one comparison, without parentheses around it and without AND or OR: `IF x > 0 THEN`",
     "BEGIN IF (x > 0) THEN x = 1; END."},
    {"no `;` before `ELSE`", kSemicolonMessages, word_else,
     "in TAVO the statement before ELSE keeps its `;`: `IF x == 0 THEN x = 1; ELSE x = 2;` (without it the ELSE is "
     "taken for the `;` and the statement after it always runs)",
     "BEGIN IF x == 0 THEN x = 1 ELSE x = 2; END."},
    {"no `;` before `END` or `UNTIL`", kSemicolonMessages, word_end_or_until,
     "in TAVO every statement ends with `;`, also the last one before END or UNTIL: `x = 1; END`", "BEGIN x = 1 END."},
    {"no `;` at the end of a line", kSemicolonMessages, statement_on_next_line,
     "in TAVO every statement ends with `;`, also the last one on a line", "BEGIN x = 1\r\nWRITELN(x); END."},
    {"`==` for assignment",
     {EQUALS_IN_FOR, ASSIGNMENT_OPERATOR},
     double_equals,
     "assignment is a single `=`: `x = 1;`; `==` compares",
     "BEGIN x == 1; END."},
    {"`FOR` of other languages, and its stepping",
     {EQUALS_IN_FOR, TO_OR_DOWNTO, VARIABLE_AFTER_FOR, DO_AFTER_FOR},
     after_for,
     "TAVO's FOR is `FOR i = 1 TO 9 DO statement` (or DOWNTO), in steps of 1, and it steps i before the body: "
     "`FOR i = 1 TO 3` runs the body with i = 2, 3, 4; for 1, 2, 3 write `FOR i = 0 TO 2`",
     "BEGIN FOR i = 1 TO 9 STEP 2 DO WRITE(i); END."},
    {"`\"` for strings",
     {UNKNOWN_CHARACTER},
     double_quote,
     "strings stand in single quotes: `'Hi'`",
     "BEGIN WRITELN(\"Hi\"); END."},
    {"`=` in a condition", kConditionMessages, single_equals,
     "equality is tested with `==`; a single `=` assigns: `IF x == 1 THEN`", "BEGIN IF x = 1 THEN x = 2; END."},
    {"a condition without a comparison", kConditionMessages, no_comparison,
     "a condition is a comparison: `IF done == TRUE THEN`, `WHILE n != 0 DO`", "BEGIN WHILE x DO x = 0; END."},
    {"an empty statement",
     {END_EXPECTED, INSTRUCTION_AFTER_FOR, INSTRUCTION_AFTER_THEN, INSTRUCTION_AFTER_DO},
     empty_statement,
     "there is no empty statement in TAVO: remove this `;` (as in `x = 1;;` or `THEN;`)",
     "BEGIN x = 1;; END."},
    {"`++` and `--`",
     {ASSIGNMENT_OPERATOR},
     increment,
     "TAVO has no `++` or `--`: write `INC(x);` or `x += 1;`",
     "BEGIN x++; END."},
    {"`DIV` and `MOD`",
     {},
     div_mod,
     "TAVO divides with `/` and takes the remainder with `%`: `x = 7 / 2;`",
     "BEGIN x = 7 DIV 2; END."},
    {"several variables in one `READLN`",
     {PAREN_AFTER_READLN_VARIABLE},
     comma,
     "READLN reads one variable: `READLN(x); READLN(i);`",
     "BEGIN READLN(x, i); END."},
    {"`WRITE` without parentheses",
     {WRITE_ARGUMENTS},
     anything,
     "the items of WRITE and WRITELN stand in parentheses: `WRITELN('Hello');`",
     "BEGIN WRITELN 'Hello'; END."},
    {"procedure parameters",
     {SEMICOLON_AFTER_DECLARATION, SEMICOLON_AFTER_CALL},
     parenthesis,
     "TAVO's procedures have no parameters and no parentheses: declare `PROCEDURE q;` and call `q;`; pass values in "
     "global variables",
     "PROCEDURE q(n: INTEGER); BEGIN END; BEGIN q; END."},
    {"`FUNCTION`",
     {BEGIN_EXPECTED, COLON_IN_VAR},
     word_function,
     "TAVO has no functions: a PROCEDURE can leave its result in a global variable",
     "FUNCTION f: INTEGER; BEGIN END; BEGIN END."},
    {"other types",
     {TYPE_EXPECTED},
     a_word,
     "the only type is the 32-bit integer (LONGINT, INTEGER, SHORTINT, WORD and BYTE all mean it); there is no REAL, "
     "BOOLEAN, CHAR or STRING",
     "VAR s: STRING; BEGIN END."},
    {"a keyword as a name",
     {IDENT_AFTER_PROCEDURE, IDENT_AFTER_VAR, IDENT_AFTER_CONST},
     a_word,
     "this word is a keyword of TAVO (in any mix of case) and cannot be a name: choose another one",
     "VAR begin: INTEGER; BEGIN END."},
    {"`END.` after a procedure",
     {SEMICOLON_AFTER_PROCEDURE},
     final_point,
     "a procedure ends with `END;`; only the main block ends with `END.`",
     "PROCEDURE q; BEGIN END. BEGIN q; END."},
};

bool listed(const std::vector<Id>& messages, const Diagnostic& d)
{
    // An empty list means that the entry fits any message and its rule alone decides.
    return messages.empty() || std::any_of(messages.begin(), messages.end(), [&](Id id) { return is_message(d, id); });
}

} // namespace

bool Spot::text_is(std::string_view text) const
{
    // The length check comes first because substr throws when its start lies past the end. A
    // column at the line's end is allowed and leaves an empty rest, which matches no non-empty
    // text. As the test is for a prefix, text_is(\"=\") is also true at `==`.
    return at <= line.size() && line.substr(at).substr(0, text.size()) == text;
}

// False at the first column, where no byte comes before, and for a column more than one past the
// line's last byte.
bool Spot::byte_before_is(char c) const { return at >= 1 && at <= line.size() && line[at - 1] == c; }

std::string Spot::word() const
{
    // A digit at the column means a number, not a name, and gives an empty result.
    if (at >= line.size() || !is_name_char(line[at]) || std::isdigit(static_cast<unsigned char>(line[at])))
        return "";
    std::size_t end = at;
    // Reads forward from the column only, so the column must point at the word's first byte for
    // the whole word to come out.
    while (end < line.size() && is_name_char(line[end]))
        ++end;
    return capitals(line.substr(at, end - at));
}

bool Spot::word_before(std::string_view word) const
{
    // Goes back from the column word by word and compares whole words, so BEFORE does not count as
    // FOR. In `FOR i = 1 TO 9 STEP 2`, starting at STEP, it passes 9, TO, 1 and i before it
    // reaches FOR. The min() keeps a column past the line's end inside the line.
    for (std::size_t end = std::min(at, line.size()); end > 0;) {
        if (!is_name_char(line[end - 1])) {
            --end;
            continue;
        }
        std::size_t start = end;
        while (start > 0 && is_name_char(line[start - 1]))
            --start;
        if (end - start == word.size() && capitals(line.substr(start, end - start)) == word)
            return true;
        end = start;
    }
    return false;
}

char Spot::previous_byte() const
{
    const std::size_t end = significant_end(earlier);
    // 0 means that nothing but blanks and comments comes before the column.
    return end == 0 ? 0 : earlier[end - 1];
}

std::string Spot::previous_word() const
{
    const std::size_t end = significant_end(earlier);
    std::size_t start = end;
    // Stops at once if the last significant byte is no name character, so the result is empty
    // after a `;` or `)`. Unlike word() it does not exclude digits: after `x = 1` it gives \"1\".
    while (start > 0 && is_name_char(earlier[start - 1]))
        --start;
    return capitals(earlier.substr(start, end - start));
}

bool Spot::line_end_before() const
{
    // The search begins right behind the last significant byte, so a line end inside a comment
    // that follows it counts too.
    return earlier.find_first_of("\r\n", significant_end(earlier)) != std::string_view::npos;
}

bool is_message(const Diagnostic& d, msg::Id id)
{
    // Both parts must match: the number alone can belong to several messages.
    return d.number == msg::table[id].number && d.message == msg::table[id].text;
}

bool names_a_symbol(const Diagnostic& d)
{
    const auto name_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // The empty test must come first, because the next one reads the token's first byte. A token
    // that begins with a digit is a number, and one with any other sign in it is an operator or a
    // literal, not a name.
    if (d.token.empty() || std::isdigit(static_cast<unsigned char>(d.token[0])) ||
        !std::all_of(d.token.begin(), d.token.end(), name_char))
        return false;
    for (msg::Id id : {msg::ALREADY_DECLARED, msg::NOT_DEFINED, msg::VARIABLE_IN_CONST, msg::PROCEDURE_IN_CONST_EXPR,
                       msg::PROCEDURE_IN_EXPR, msg::ASSIGNMENT_TO_CONSTANT, msg::NOT_A_VARIABLE})
        if (is_message(d, id))
            return true;
    return false;
}

bool find_source_line(std::string_view source, long number, std::string_view& line)
{
    // Lines count from 1. On a false result `line` is left as it was.
    if (number < 1)
        return false;
    std::size_t start = 0;
    for (long n = 1;; ++n) {
        const std::size_t end = source.find_first_of("\r\n", start);
        if (n == number) {
            // The result is a view into `source`, not a copy; hint_for() depends on this to work
            // out where the line starts.
            line = source.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
            return true;
        }
        if (end == std::string_view::npos)
            return false;
        start = end + (source[end] == '\r' && end + 1 < source.size() && source[end + 1] == '\n' ? 2 : 1);
    }
}

const std::vector<Habit>& habits() { return kHabits; }

std::string hint_for(const tavo::Diagnostic& d, std::string_view source)
{
    Spot spot;
    // Notes go with errors that have a column and a line in this source; anything else gets an
    // empty result before the rules run.
    if (d.kind != DiagnosticKind::Error || d.column < 1 || !find_source_line(source, d.line, spot.line))
        return "";
    // The column is not checked against the line's length, so the members of Spot do that
    // themselves.
    spot.at = static_cast<std::size_t>(d.column - 1);
    const std::size_t line_start = static_cast<std::size_t>(spot.line.data() - source.data());
    // `earlier` spans all lines up to the column, not just this one, so that the rules can see a
    // `;` or a keyword on a line above. The min() keeps it within the source.
    spot.earlier = source.substr(0, std::min(source.size(), line_start + spot.at));
    for (const Habit& habit : kHabits)
        if (listed(habit.messages, d) && habit.applies(spot))
            return std::string(habit.note);
    return "";
}

} // namespace tavo
