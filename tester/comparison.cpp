/*
 * Finds the first place where two texts differ and words it for a person. lines_of splits a text
 * into lines and reduces each to a key under the rules; first_difference walks both lists,
 * compares keys and line ends, and cuts the pieces it shows from the unreduced lines.
 * compare_texts may repeat that walk with line ends ignored, to learn whether they alone are the
 * cause. The remaining functions turn the resulting Difference into text.
 */
#include "comparison.h"

#include <algorithm>
#include <vector>

#include "shown_text.h"

namespace tavotest {

namespace {

// The bytes of a line shown around the first difference.
constexpr size_t kBefore = 40;
// Counted from the differing byte itself, so a piece has at most 40 + 60 = 100 bytes.
constexpr size_t kAfter = 60;

// A line as compared: `key` is what is compared of it, a prefix of its
// bytes with CRs put back where they are compared; `whole` is the line with
// its LF.
struct Line {
    // A view into the text given to lines_of, which must outlive the line; `key` is a copy.
    std::string_view whole;
    std::string key;
    // Compared besides the key: "a" at the end of a text does not match "a" LF, even with
    // ignore_line_ends, unless trailing blanks are ignored.
    bool has_lf = false;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view without_trailing(std::string_view text, bool (*drop)(char))
{
    size_t end = text.size();
    while (end > 0 && drop(text[end - 1]))
        --end;
    return text.substr(0, end);
}

std::vector<Line> lines_of(std::string_view text, const ComparisonRules& rules)
{
    std::vector<Line> lines;
    size_t start = 0;
    // A final LF starts no further line: "a\n" gives one line and an empty text gives none.
    while (start < text.size()) {
        const size_t lf = text.find('\n', start);
        const size_t end = lf == std::string_view::npos ? text.size() : lf;
        Line line;
        line.has_lf = lf != std::string_view::npos;
        line.whole = text.substr(start, end - start + (line.has_lf ? 1 : 0));
        const std::string_view bytes = text.substr(start, end - start);
        // The CRs come off first, since blanks in front of them would not be at the end otherwise.
        // With ignore_trailing_blanks alone, "5 \r\n" has the body "5 ", keeps "5" and gets the
        // key "5\r".
        const std::string_view body = without_trailing(bytes, [](char c) { return c == '\r'; });
        const std::string_view crs = bytes.substr(body.size());
        const std::string_view kept = rules.ignore_trailing_blanks ? without_trailing(body, is_blank) : body;
        line.key = std::string(kept) + (rules.ignore_line_ends ? "" : std::string(crs));
        lines.push_back(line);
        start = end + 1;
    }
    if (rules.ignore_trailing_blanks) {
        // Drops lines at the end whose key is empty or nothing but CRs, so "a\n \n\r\n" shrinks to
        // the line "a". Empty lines further up still count.
        while (!lines.empty() && without_trailing(lines.back().key, [](char c) { return c == '\r'; }).empty())
            lines.pop_back();
        if (!lines.empty()) { // nor the line end after the last line
            // Makes "a", "a\n" and "a\r\n" equal as last lines: each counts as ended by LF and
            // loses its CRs.
            lines.back().has_lf = true;
            lines.back().key = std::string(without_trailing(lines.back().key, [](char c) { return c == '\r'; }));
        }
    }
    return lines;
}

// The piece of `whole` around `column` (from 1).
void cut(std::string_view whole, long column, std::string& piece, bool& before, bool& after)
{
    // For column 101 of a 300-byte line, `at` is 100 and the piece runs from byte 60 up to byte
    // 160, with both flags set.
    const size_t at = static_cast<size_t>(column - 1);
    const size_t from = at > kBefore ? at - kBefore : 0;
    const size_t to = std::min(whole.size(), at + kAfter);
    piece = std::string(whole.substr(from, to > from ? to - from : 0));
    before = from > 0;
    after = to < whole.size();
}

std::optional<Difference> first_difference(std::string_view expected, std::string_view actual,
                                           const ComparisonRules& rules)
{
    const std::vector<Line> want = lines_of(expected, rules), got = lines_of(actual, rules);
    // Runs to the longer count, so surplus lines in either text are a difference.
    for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
        const bool want_ended = i >= want.size(), got_ended = i >= got.size();
        if (!want_ended && !got_ended && want[i].key == got[i].key && want[i].has_lf == got[i].has_lf)
            continue;
        Difference d;
        d.line = static_cast<long>(i) + 1;
        d.expected_ended = want_ended;
        d.actual_ended = got_ended;
        if (want_ended || got_ended) {
            d.column = 1;
        } else {
            const std::string& a = want[i].key;
            const std::string& b = got[i].key;
            // The search stops at the end of the shorter key. If one key begins the other, the
            // column is one past the shorter: "ab" and "abc" give 3. Equal keys that differ in
            // has_lf give one past their end.
            const size_t common = static_cast<size_t>(
                std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())), b.begin()).first -
                a.begin());
            d.column = static_cast<long>(common) + 1;
        }
        // Cut from `whole` and not from the key, so that the reader also sees the blanks and line
        // ends that were not compared. A text that has ended leaves its piece empty.
        if (!want_ended)
            cut(want[i].whole, d.column, d.expected, d.expected_cut_before, d.expected_cut_after);
        if (!got_ended)
            cut(got[i].whole, d.column, d.actual, d.actual_cut_before, d.actual_cut_after);
        return d;
    }
    return std::nullopt;
}

std::string shown_piece(const std::string& piece, bool ended, bool before, bool after, bool screen)
{
    if (ended)
        return screen ? "(no such row)" : "(the text ends before this line)";
    return std::string(before ? "..." : "") + shown_bytes(piece) + (after ? "..." : "");
}

std::string place(const Difference& d, bool screen)
{
    if (screen)
        return "row " + std::to_string(d.line - 1) + ", column " + std::to_string(d.column - 1);
    return "line " + std::to_string(d.line) + ", column " + std::to_string(d.column);
}

const char kOnlyLineEnds[] = "only the line ends differ (--ignore-line-ends accepts them)";

} // namespace

std::optional<Difference> compare_texts(std::string_view expected, std::string_view actual,
                                        const ComparisonRules& rules)
{
    std::optional<Difference> d = first_difference(expected, actual, rules);
    // With line ends already ignored, they cannot be the cause and the flag stays false. Otherwise
    // "5\r\n" against "5\n" differs at column 2, the second walk finds nothing, and the flag
    // becomes true.
    if (d && !rules.ignore_line_ends) {
        ComparisonRules without_ends = rules;
        without_ends.ignore_line_ends = true;
        d->only_line_ends = !first_difference(expected, actual, without_ends);
    }
    return d;
}

std::string difference_place(const Difference& d, bool screen) { return place(d, screen); }

std::string shown_expected(const Difference& d, bool screen)
{
    return shown_piece(d.expected, d.expected_ended, d.expected_cut_before, d.expected_cut_after, screen);
}

std::string shown_actual(const Difference& d, bool screen)
{
    return shown_piece(d.actual, d.actual_ended, d.actual_cut_before, d.actual_cut_after, screen);
}

std::string difference_lines(const Difference& d, bool screen)
{
    // The second line is indented by the width of the place, and "actual   " is padded to the
    // length of "expected ", so the two pieces stand under each other.
    const std::string at = place(d, screen) + ": ";
    std::string text = at + "expected " + shown_expected(d, screen) + "\n" + std::string(at.size(), ' ') + "actual   " +
                       shown_actual(d, screen) + "\n";
    if (d.only_line_ends)
        text += std::string(kOnlyLineEnds) + "\n";
    return text;
}

std::string difference_summary(const Difference& d, bool screen)
{
    std::string text =
        place(d, screen) + ": expected " + shown_expected(d, screen) + ", actual " + shown_actual(d, screen);
    if (d.only_line_ends)
        text += "; " + std::string(kOnlyLineEnds);
    return text;
}

} // namespace tavotest
