// Comparing what a program wrote with what the case expects. Exact by
// default, byte for byte; teachers who write their expected files on Linux
// ask for line ends not to be compared, or blanks at the ends of lines.
//
// With `ignore_line_ends` a line ends at LF and the CRs before it are not
// compared: the echo of a READLN line adds a CR of its own, so `5` CR CR LF
// matches `5` LF. With `ignore_trailing_blanks` the spaces and tabs at the
// end of each line are not compared, nor empty lines and a line end at the
// end of the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavotest {

struct ComparisonRules {
    bool ignore_line_ends = false;
    bool ignore_trailing_blanks = false;
};

// Where two texts first differ: the line (from 1, lines ending at LF) and
// the column (from 1, in bytes) of the first byte compared that differs,
// and a piece of that line of each text around it (with its line end).
struct Difference {
    long line = 0;
    long column = 0;
    std::string expected, actual; // the piece of the line, bytes
    bool expected_ended = false;  // the text has no such line
    bool actual_ended = false;
    bool expected_cut_before = false, expected_cut_after = false; // the piece leaves out the line's start, end
    bool actual_cut_before = false, actual_cut_after = false;
    // The texts would match but for their line ends: CR LF against LF, say.
    bool only_line_ends = false;
};

// Nothing when `actual` matches `expected` under `rules`.
std::optional<Difference> compare_texts(std::string_view expected, std::string_view actual,
                                        const ComparisonRules& rules);

// The difference in two lines, for a person:
//   line 3, column 18: expected "You have 7 tries.\r\n"
//                      actual   "You have 6 tries.\r\n"
// and, when only the line ends differ, a third line saying so. A screen's
// rows and columns are counted from 0, as GOTOXY counts them.
std::string difference_lines(const Difference& difference, bool screen);

// The same in one line, for a table cell or a report's message.
std::string difference_summary(const Difference& difference, bool screen);

// Its parts: "line 3, column 18" (for a screen "row 2, column 17"), and each
// text's piece as shown there, or what stands for a text that has ended.
std::string difference_place(const Difference& difference, bool screen);
std::string shown_expected(const Difference& difference, bool screen);
std::string shown_actual(const Difference& difference, bool screen);

} // namespace tavotest
