// Notes for habits from other languages: one table of the mistakes that
// people who know Pascal, C or BASIC make in TAVO, each recognised by the
// message it causes and the source text at the message's column, and the
// note that explains what TAVO wants instead.
//
// docs/messages.md shows the same table (its test compares the two).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/messages.h"
#include "library/compiler.h"

namespace tavo {

// What a rule looks at: the source line of a message, the byte at its
// column (`at` is the 0-based index; it may be the line's length) and the
// whole text before the column.
struct Spot {
    std::string_view line;
    std::size_t at = 0;
    std::string_view earlier;

    bool text_is(std::string_view text) const;     // the text at the column starts with `text`
    bool byte_before_is(char c) const;             // the byte just before the column
    std::string word() const;                      // the name or keyword at the column, in capitals, or ""
    bool word_before(std::string_view word) const; // `word` (in capitals) stands earlier on the line
    // The last byte before the column that is no blank, line end or
    // comment, or 0; and the name or keyword that ends there, in capitals.
    char previous_byte() const;
    std::string previous_word() const;
    bool line_end_before() const; // a line end stands between that byte and the column
};

struct Habit {
    std::string_view title;        // the habit, as the docs name it
    std::vector<msg::Id> messages; // the messages it shows in; empty: any message
    bool (*applies)(const Spot& spot);
    std::string_view note;
    // The lines after the first of a program whose first line is
    // kHabitExampleHeader, separated by CR LF: the habit in a small example,
    // which the docs show and the tests compile.
    std::string_view example;
};

constexpr std::string_view kHabitExampleHeader = "PROGRAM p; VAR x, i: INTEGER;";

// The table, in the order the rules are tried: the first that applies gives
// the note.
const std::vector<Habit>& habits();

// Whether `d` is the message `id`: numbers are not unique (564 is also
// READLN's "a variable is expected"), so its number and its text.
bool is_message(const Diagnostic& d, msg::Id id);

// Whether `d` is about a name, which then follows its text in quotes
// ("Symbol not defined: 'cnt'"): the message is one of those about a
// symbol and its token is a name (READLN(5) gives 266 too).
bool names_a_symbol(const Diagnostic& d);

// The 1-based line `number` of `source`, without its line end, as the
// compiler counts lines after Options::convert_lone_lf: a line ends at CR LF,
// at a CR and at a lone LF. False when the source has fewer lines.
bool find_source_line(std::string_view source, long number, std::string_view& line);

// The note for a diagnostic of a compilation of `source` (the bytes as
// compiled; a lone LF counts as a line end, as with
// Options::convert_lone_lf), or "" when no habit fits it.
std::string hint_for(const tavo::Diagnostic& d, std::string_view source);

} // namespace tavo
