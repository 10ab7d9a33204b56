// The presentation of a compilation's messages (library/presentation.h):
// every fix-it shown repairs its mistake and no other, the warnings come
// where the language's traps are and nowhere else, every message of the
// compiler is shown with --all-messages, the verdict is tavo's, and no
// source at all makes the presentation fail.

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/anchors.h"
#include "library/compiler.h"
#include "library/presentation.h"
#include "library/source_text.h"
#include "library/warnings.h"
#include "student_programs.h"
#include "subprocess.h"

namespace fs = std::filesystem;

namespace {

tavo::Presentation presented(const std::string& source, const tavo::PresentationOptions& options = {})
{
    tavo::Options compile_options;
    compile_options.convert_lone_lf = true;
    const tavo::Compilation first = tavo::compile(source, "PROG", compile_options);
    return tavo::present(source, "PROG", first, options);
}

std::vector<tavo::Message> errors_of(const tavo::Presentation& p)
{
    std::vector<tavo::Message> errors;
    for (const tavo::Message& m : p.messages)
        if (m.severity != tavo::Severity::Warning)
            errors.push_back(m);
    return errors;
}

// The edits of a fix made on the source (they stand apart, in order).
std::string applied(const std::string& source, const tavo::Fix& fix)
{
    const tavo::SourceText text(source);
    std::string out;
    std::size_t at = 0;
    for (const tavo::Edit& e : fix.edits) {
        const std::size_t begin = text.offset(e.start), end = text.offset(e.end);
        EXPECT_LE(at, begin) << "edits overlap or are out of order";
        out += source.substr(at, begin - at) + e.text;
        at = end;
    }
    return out + source.substr(std::min(at, source.size()));
}

std::string place(const tavo::Message& m)
{
    return m.code + " at " + std::to_string(m.start.line) + ":" + std::to_string(m.start.column);
}

// ---------------------------------------------------------------- fix-its

// Applying the fix-it of one mistake gives a program whose errors are the
// other mistakes' (the same messages on the same lines), or none.
TEST(FixIts, EachRepairsItsMistakeAndNoOther)
{
    int fixes = 0;
    for (const student_programs::Case& c : student_programs::cases()) {
        SCOPED_TRACE(c.name);
        const std::string source = student_programs::source_of(c);
        const std::vector<tavo::Message> shown = errors_of(presented(source));
        ASSERT_FALSE(shown.empty());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            for (const tavo::Fix& fix : shown[i].fixes) {
                SCOPED_TRACE(place(shown[i]) + ": " + fix.title);
                ++fixes;
                std::multiset<std::pair<long, std::string>> others, after;
                for (std::size_t k = 0; k < shown.size(); ++k)
                    if (k != i)
                        others.insert({shown[k].start.line, shown[k].code});
                for (const tavo::Message& m : errors_of(presented(applied(source, fix))))
                    after.insert({m.start.line, m.code});
                EXPECT_EQ(after, others);
            }
        }
    }
    EXPECT_GE(fixes, 12);
}

// Each error shown is the compiler's first message once the mistakes shown
// before it are repaired (by their preferred fix-its).
TEST(FixIts, EachErrorIsTheCompilersOnceTheEarlierAreRepaired)
{
    for (const student_programs::Case& c : student_programs::cases()) {
        SCOPED_TRACE(c.name);
        std::string source = student_programs::source_of(c);
        const std::vector<tavo::Message> shown = errors_of(presented(source));
        for (std::size_t i = 0; i < shown.size(); ++i) {
            tavo::Options options;
            options.convert_lone_lf = true;
            const tavo::Compilation c_now = tavo::compile(source, "PROG", options);
            ASSERT_FALSE(c_now.diagnostics.empty()) << place(shown[i]);
            EXPECT_EQ(c_now.diagnostics.front().code(), shown[i].code) << place(shown[i]);
            const auto preferred = std::find_if(shown[i].fixes.begin(), shown[i].fixes.end(),
                                                [](const tavo::Fix& f) { return f.preferred; });
            // A mistake without a fix-it (a string over its line's end) is
            // the last of its table case.
            if (preferred == shown[i].fixes.end()) {
                EXPECT_EQ(i + 1, shown.size()) << place(shown[i]) << " has no preferred fix-it";
                source.clear();
                break;
            }
            // Later mistakes stand on later lines, so the earlier fixes
            // leave their places as they were.
            source = applied(source, *preferred);
        }
        if (source.empty())
            continue;
        tavo::Options options;
        options.convert_lone_lf = true;
        EXPECT_EQ(tavo::compile(source, "PROG", options).status, 0) << "with every fix-it made";
    }
}

// ---------------------------------------------------------------- warnings

struct WarningCase {
    std::string what;
    std::string body;     // after "PROGRAM p; VAR x, y, i, total: INTEGER; CONST c = 3;" and a line end
    std::string expected; // "CODE line:column text", or "" for none
};

std::vector<WarningCase> warning_cases()
{
    // Every variable of the header is used in each body, so that W3 stays
    // quiet where it is not the point.
    const std::string use = " WRITELN(x, y, i, total, c);";
    return {
        {"W1 where the body sees the variable",
         "BEGIN FOR i = 1 TO 10 DO total += i; READLN(x); READLN(y);" + use + " END.",
         "W1 2:11 FOR steps i before the body: the body runs 10 times, with i = 2 to 11"},
        {"W1 DOWNTO with a constant", "BEGIN FOR i = c DOWNTO 1 DO total += i; READLN(x); READLN(y);" + use + " END.",
         "W1 2:11 FOR steps i before the body: the body runs 3 times, with i = 2 down to 0"},
        {"W1 with bounds that are not constant",
         "BEGIN READLN(x); READLN(y); FOR i = x TO y DO total += i;" + use + " END.",
         "W1 2:33 FOR steps i before the body: the body sees i = start + 1 up to limit + 1"},
        {"W1 not where the body leaves the variable alone",
         "BEGIN FOR i = 1 TO 10 DO total += 1; READLN(x); READLN(y);" + use + " END.", ""},
        {"W1 not where the body never runs",
         "BEGIN FOR i = 5 TO 1 DO total += i; READLN(x); READLN(y);" + use + " END.", ""},
        {"W2 a variable read, never given a value", "BEGIN i = 1; total = x + y; READLN(y);" + use + " END.",
         "W2 2:22 'x' is read but never given a value"},
        {"W2 not once READLN gives it one", "BEGIN READLN(x); READLN(y); i = 1; total = x + y;" + use + " END.", ""},
        {"W2 not after INC", "BEGIN INC(x); READLN(y); i = 1; total = x + y;" + use + " END.", ""},
        {"W3 a constant never used", "BEGIN READLN(x); y = x; i = y; total = i; WRITELN(total, x, y, i); END.",
         "W3 1:47 the constant 'c' is declared but never used"},
        {"W3 a procedure never called",
         "PROCEDURE q; BEGIN END; BEGIN READLN(x); READLN(y); READLN(i); READLN(total);" + use + " END.",
         "W3 2:11 the procedure 'q' is declared but never called"},
        {"W3 not where all are used", "BEGIN READLN(x); READLN(y); READLN(i); READLN(total);" + use + " END.", ""},
        {"W4 a variable assigned to itself",
         "BEGIN READLN(x); READLN(y); READLN(i); READLN(total); x = x;" + use + " END.",
         "W4 2:55 'x' is assigned to itself"},
        {"W4 not for x = x + 1", "BEGIN READLN(x); READLN(y); READLN(i); READLN(total); x = x + 1;" + use + " END.",
         ""},
        {"W5 a condition of two constants",
         "BEGIN READLN(x); READLN(y); READLN(i); READLN(total); IF c > 2 THEN WRITELN;" + use + " END.",
         "W5 2:58 the condition is always true"},
        {"W5 a WHILE of numbers",
         "BEGIN READLN(x); READLN(y); READLN(i); READLN(total); WHILE 1 == 2 DO WRITELN;" + use + " END.",
         "W5 2:61 the condition is always false"},
        {"W5 not where a side is a variable",
         "BEGIN READLN(x); READLN(y); READLN(i); READLN(total); IF x > 2 THEN WRITELN;" + use + " END.", ""},
    };
}

std::vector<std::string> warnings_shown(const std::string& source, const tavo::PresentationOptions& options = {})
{
    std::vector<std::string> shown;
    for (const tavo::Message& m : presented(source, options).messages)
        if (m.severity == tavo::Severity::Warning)
            shown.push_back(m.code + " " + std::to_string(m.start.line) + ":" + std::to_string(m.start.column) + " " +
                            m.text);
    return shown;
}

TEST(Warnings, EachWarnsAtItsTrapAndNowhereElse)
{
    for (const WarningCase& c : warning_cases()) {
        SCOPED_TRACE(c.what + ": " + c.body);
        const std::string source = "PROGRAM p; VAR x, y, i, total: INTEGER; CONST c = 3;\r\n" + c.body + "\r\n";
        const std::vector<std::string> expected =
            c.expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.expected};
        EXPECT_EQ(warnings_shown(source), expected);
        // And its name switches it off.
        if (!c.expected.empty()) {
            tavo::PresentationOptions off;
            for (const tavo::WarningKind& kind : tavo::warning_kinds())
                if (c.expected.compare(0, 3, std::string(kind.code) + " ") == 0)
                    off.warnings_off.insert(kind.name);
            EXPECT_EQ(off.warnings_off.size(), 1u);
            EXPECT_EQ(warnings_shown(source, off), std::vector<std::string>{});
        }
    }
}

TEST(Warnings, LineEndsWarnOnTheFirstLoneLineFeed)
{
    EXPECT_EQ(
        warnings_shown("PROGRAM p;\nBEGIN\nEND.\n"),
        std::vector<std::string>{"W6 1:1 the lines end with LF alone, and tavo reads only CR LF line ends: it would "
                                 "report every LF as E103 (here each LF was taken as CR LF)"});
    EXPECT_EQ(warnings_shown("PROGRAM p;\r\nBEGIN\nEND.\r\n"),
              std::vector<std::string>{"W6 2:1 this line ends with LF alone, and tavo reads only CR LF line ends: it "
                                       "would report such an LF as E103 (here each one was taken as CR LF)"});
    EXPECT_EQ(warnings_shown("PROGRAM p;\r\nBEGIN\r\nEND.\r\n"), std::vector<std::string>{});
    // Its fix is the whole text with CR LF line ends.
    const tavo::Presentation p = presented("PROGRAM p;\nBEGIN\nEND.\n");
    ASSERT_EQ(p.messages.size(), 1u);
    ASSERT_EQ(p.messages[0].fixes.size(), 1u);
    EXPECT_TRUE(p.messages[0].fixes[0].line_ends_to_crlf);
    EXPECT_TRUE(p.messages[0].fixes[0].preferred);
    EXPECT_EQ(tavo::with_crlf_line_ends("a\nb\r\nc\r\n\n"), "a\r\nb\r\nc\r\n\r\n");
}

// Names in the warnings table are what -Wno- and the editors' options take,
// and their codes run W1, W2, ...
TEST(Warnings, CodesRunInOrderAndNamesAreUnique)
{
    std::set<std::string> names;
    for (std::size_t i = 0; i < tavo::warning_kinds().size(); ++i) {
        const tavo::WarningKind& kind = tavo::warning_kinds()[i];
        EXPECT_EQ(kind.code, "W" + std::to_string(i + 1));
        EXPECT_TRUE(names.insert(kind.name).second) << kind.name;
        EXPECT_EQ(tavo::warning_named(kind.name), &kind);
    }
    EXPECT_EQ(tavo::warning_named("no-such-warning"), nullptr);
}

// ---------------------------------------------------------------- every message

TEST(AllMessages, ShowEveryMessageWhereTheCompilerReportsIt)
{
    const std::string source = student_programs::source_of(student_programs::cases().front());
    tavo::PresentationOptions all;
    all.all_messages = true;
    const std::vector<tavo::Message> shown = errors_of(presented(source, all));
    const tavo::Compilation c = tavo::compile(source, "PROG");
    ASSERT_EQ(shown.size(), c.diagnostics.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].code, c.diagnostics[i].code());
        EXPECT_EQ(shown[i].start.line, c.diagnostics[i].line);
        EXPECT_EQ(shown[i].start.column, c.diagnostics[i].column);
        EXPECT_EQ(shown[i].folded, 0);
    }
}

// ---------------------------------------------------------------- the verdict

TEST(Verdict, IsTavosOnTheFileAsItStands)
{
    tavo::Options options;
    options.convert_lone_lf = true;
    const struct {
        std::string source;
        bool compiles;
    } cases[] = {
        {"PROGRAM p;\r\nBEGIN\r\nEND.\r\n", true},
        {"PROGRAM p;\nBEGIN\nEND.\n", false},
        // A line feed inside a comment is comment text to tavo.
        {"PROGRAM p; { a\n comment }\r\nBEGIN\r\nEND.\r\n", true},
        {"PROGRAM p;\r\nBEGIN x = 1; END.\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const tavo::Compilation first = tavo::compile(c.source, "PROG", options);
        EXPECT_EQ(tavo::compiles_as_it_stands(c.source, "PROG", first), c.compiles);
    }
}

// ---------------------------------------------------------------- anchors

TEST(Anchors, AreTheHeadingsWordsJoined)
{
    EXPECT_EQ(tavo::anchor_of("E236 ; expected"), "e236-expected");
    EXPECT_EQ(tavo::anchor_of("E123 After final END is a '.' expected"), "e123-after-final-end-is-a-expected");
    EXPECT_EQ(tavo::anchor_of("W1 FOR steps its variable before the body"),
              "w1-for-steps-its-variable-before-the-body");
    tavo::Diagnostic d;
    d.number = 104;
    d.message = "Could not write file PROG.NAS";
    EXPECT_EQ(tavo::heading_of(d), "E104 Could not write file NAME.NAS");
    EXPECT_EQ(tavo::message_anchor(d), "e104-could-not-write-file-name-nas");
    // Headings of the same words are told apart as GitHub does.
    d.number = 574;
    for (const auto& [text, anchor] :
         {std::pair{"( expected", "e574-expected"}, std::pair{") expected", "e574-expected-1"},
          std::pair{"; expected", "e574-expected-2"}}) {
        d.message = text;
        EXPECT_EQ(tavo::message_anchor(d), anchor);
    }
    d.number = 999;
    EXPECT_EQ(tavo::heading_of(d), "");
    EXPECT_EQ(tavo::message_anchor(d), "");
}

// ---------------------------------------------------------------- any source

// Over every source of the golden cases and the fuzz corpus: the first error
// shown is the compiler's first message, every place lies in the text, and
// every fix-it can be made.
TEST(AnySource, PresentsWithoutFailing)
{
    int sources = 0;
    for (const char* folder : {GOLDEN_DIR, FUZZ_CORPUS_DIR}) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".TVS")
                continue;
            const std::string source = testing_support::read_file(entry.path().string());
            SCOPED_TRACE(entry.path().string());
            ++sources;
            tavo::Options options;
            options.convert_lone_lf = true;
            const tavo::Compilation first = tavo::compile(source, "PROG", options);
            const tavo::Presentation p = tavo::present(source, "PROG", first);
            const tavo::SourceText text(source);
            const std::vector<tavo::Message> errors = errors_of(p);
            EXPECT_EQ(errors.empty(), first.diagnostics.empty());
            if (!errors.empty()) {
                EXPECT_EQ(errors.front().code, first.diagnostics.front().code());
            }
            for (const tavo::Message& m : p.messages) {
                EXPECT_LE(m.start.line, text.line_count()) << place(m);
                EXPECT_FALSE(m.end.line < m.start.line || (m.end.line == m.start.line && m.end.column < m.start.column))
                    << place(m);
                for (const tavo::Fix& fix : m.fixes)
                    applied(source, fix);
            }
        }
    }
    EXPECT_GT(sources, 200);
}

} // namespace
