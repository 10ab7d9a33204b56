// The comparison rules of tavo-test on small texts: exact, without line
// ends, without trailing blanks; where the first difference is and how it
// is shown; and the order of case names.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tester/comparison.h"
#include "tester/files.h"
#include "tester/shown_text.h"

namespace {

using tavotest::compare_texts;
using tavotest::ComparisonRules;

// One call of compare_texts and the result it must give. line_ends and blanks become the two
// ignore rules, and the last three fields are looked at only when line is not 0.
struct Row {
    const char* what;
    std::string expected, actual;
    bool line_ends, blanks;
    long line, column; // 0: they match
    bool only_line_ends;
};

TEST(Comparison, RulesAndFirstDifference)
{
    const std::vector<Row> table = {
        {"the same bytes", "5\r\n", "5\r\n", false, false, 0, 0, false},
        {"an empty output expected", "", "", false, false, 0, 0, false},
        {"the READLN echo against LF", "5\n", "5\r\r\n", false, false, 1, 2, true},
        {"the READLN echo against LF, ignored", "5\n", "5\r\r\n", true, false, 0, 0, false},
        {"CR LF against LF, ignored", "a\r\nb\r\n", "a\nb\n", true, false, 0, 0, false},
        {"a lone CR inside a line is compared", "a\rb\n", "ab\n", true, false, 1, 2, false},
        {"the last line end is compared", "5\n", "5", true, false, 1, 2, false},
        {"the second line differs", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n", false, false, 2, 1, false},
        {"the output ends early", "a\r\nb\r\n", "a\r\n", false, false, 2, 1, false},
        {"the output goes on", "a\r\n", "a\r\nb\r\n", false, false, 2, 1, false},
        {"trailing blanks are compared", "a\r\n", "a \r\n", false, false, 1, 2, false},
        {"trailing blanks, ignored", "a\r\n", "a \t\r\n", false, true, 0, 0, false},
        {"blank lines at the end, ignored", "a\r\n", "a\r\n\r\n  \r\n", false, true, 0, 0, false},
        {"no line end at the end, ignored with blanks", "a\r\n", "a", false, true, 0, 0, false},
        {"inner blanks still count", "a b\r\n", "a  b\r\n", false, true, 1, 3, false},
        {"blanks and line ends together", "x  \n\n", "x\r\r\n", true, true, 0, 0, false},
        {"blanks ignored, line ends not", "x\ny\n", "x \r\ny\r\n", false, true, 1, 2, true},
        {"blanks ignored, the last line end too", "x\n", "x \r\n", false, true, 0, 0, false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.what);
        ComparisonRules rules;
        rules.ignore_line_ends = row.line_ends;
        rules.ignore_trailing_blanks = row.blanks;
        const auto d = compare_texts(row.expected, row.actual, rules);
        // This has to be an ASSERT: d is dereferenced below, so a missing difference must leave
        // the test first. The remaining rows are then not tried.
        ASSERT_EQ(d.has_value(), row.line != 0);
        if (!d)
            continue;
        EXPECT_EQ(d->line, row.line);
        EXPECT_EQ(d->column, row.column);
        EXPECT_EQ(d->only_line_ends, row.only_line_ends);
    }
}

TEST(Comparison, ShowsBothLinesWithTheirEnds)
{
    // Both the sixth character and the line end differ here. The difference is placed at the
    // earlier one, and the ends are still shown in full.
    const auto d = compare_texts("Too small.\r\nRight!\r\n", "Too small.\r\nRight?\n", {});
    ASSERT_TRUE(d);
    EXPECT_EQ(tavotest::difference_lines(*d, false), "line 2, column 6: expected \"Right!\\r\\n\"\n"
                                                     "                  actual   \"Right?\\n\"\n");
    EXPECT_EQ(tavotest::difference_summary(*d, false),
              "line 2, column 6: expected \"Right!\\r\\n\", actual \"Right?\\n\"");
    const auto ended = compare_texts("a\r\nb\r\n", "a\r\n", {});
    ASSERT_TRUE(ended);
    EXPECT_EQ(tavotest::shown_actual(*ended, false), "(the text ends before this line)");
    EXPECT_EQ(tavotest::difference_place(*ended, true), "row 1, column 0");
}

TEST(Comparison, LongLinesShowThePieceAroundTheDifference)
{
    // The A is at column 101. The piece shown is 100 characters long: 40 before the difference,
    // the A itself and 59 after it, with dots outside the quotes at both cut ends.
    const std::string head(100, 'x');
    const auto d =
        compare_texts(head + "A" + std::string(100, 'y') + "\r\n", head + "B" + std::string(100, 'y') + "\r\n", {});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->column, 101);
    EXPECT_EQ(tavotest::shown_expected(*d, false),
              "...\"" + std::string(40, 'x') + "A" + std::string(59, 'y') + "\"...");
}

TEST(ShownText, BytesAreEscapedAsInC)
{
    EXPECT_EQ(tavotest::shown_bytes(std::string("a\tb\\\"\x01\x81\xff\r\n", 10)),
              "\"a\\tb\\\\\\\"\\x01\\x81\\xff\\r\\n\"");
    // Valid UTF-8 stays readable in a name, while the lone byte FF and the line feed are escaped.
    // shown_lines below differs in keeping the line feed.
    EXPECT_EQ(tavotest::shown_name("Zo\xc3\xab \xff\n"), "Zo\xc3\xab \\xff\\x0a");
    EXPECT_EQ(tavotest::shown_lines("a\nb\x1b"), "a\nb\\x1b");
    EXPECT_EQ(tavotest::csv_field("a,\"b\""), "\"a,\"\"b\"\"\"");
    EXPECT_EQ(tavotest::json_string("\"\\\n\x02"), "\"\\\"\\\\\\n\\u0002\"");
}

TEST(CaseNames, SortAsPeopleCount)
{
    std::vector<std::string> names = {"case10", "case2", "b", "case1", "a10b", "a9b", "case02"};
    std::sort(names.begin(), names.end(), tavotest::natural_less);
    // Numbers go by value, so a9b precedes a10b. case02 and case2 have equal values, and the one
    // with the leading zero comes first although the input has them the other way round.
    EXPECT_EQ(names, (std::vector<std::string>{"a9b", "a10b", "b", "case1", "case02", "case2", "case10"}));
}

} // namespace
