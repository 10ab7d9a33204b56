// Checks the user documentation against the compiler:
// - docs/messages.md lists every message of the compiler's table, and nothing else;
// - every example in docs/messages.md gives the error-file lines shown under it;
// - the console lines of the driver are explained there too;
// - its table of habit notes is the one of src/library/hints.cpp, and each
//   example gets its note;
// - every program in examples/ compiles without messages and assembles;
// - the editor grammars and docs/language.md name every keyword.
//
// The messages come from the compiler's own table, which this test includes;
// the documented examples check, by running the compiler, that each message
// is issued where the documentation says.

#include <gtest/gtest.h>

#include "library/anchors.h"
#include "library/compiler.h"
#include "library/hints.h"
#include "library/presentation.h"
#include "library/warnings.h"
#include "subprocess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Holds the documentation and the compiler to each other by reading both as text and comparing
// them, and by running the compiler on the documented examples. Small parsers turn
// docs/messages.md into DocEntry and WarningDoc records, a table row list and a set of anchors,
// and the tests match these against the included message table, the library's own lists and the
// literals of some source files. Some examples run the compiler binary in a scratch folder and
// read back its error file, while warnings and habit notes go through tavo::compile in the test
// process. The parsers depend on exact heading, fence and table layouts, so a change of layout in
// the docs needs a change here. Several tests first assert a minimum or exact count, so that a
// parser which finds nothing fails instead of passing over an empty list.
const fs::path source_dir = SOURCE_DIR;

using testing_support::read_file;
using testing_support::write_file;

// Splits at line feeds and takes one carriage return off each line, so CR LF and LF texts give the
// same result. A line end at the very end adds no empty line: "a\r\n\r\nb\r\n" gives "a", "" and
// "b". The row count and the last-line number in the example tests rely on this.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // An empty line has no last character, so the emptiness test must come before back().
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// ---------------------------------------------------------------- sources

std::string unescape(const std::string& raw)
{
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept as it is; this also keeps
        // the ++i below inside the string.
        if (raw[i] != '\\' || i + 1 == raw.size()) {
            out += raw[i];
            continue;
        }
        const char c = raw[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

// The string literals of a C++ text, escapes resolved, comments skipped.
std::vector<std::string> string_literals(const std::string& text)
{
    // Walks the text once with i on the next unread character. Comments are recognised before
    // quotes, so a quote inside a comment opens no literal, and a // inside a string is passed
    // over because the whole literal is consumed in one step.
    std::vector<std::string> literals;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (text.compare(i, 2, "//") == 0) {
            i = text.find('\n', i);
            // A line comment that runs to the end of the text has no line feed after it; moving to
            // n ends the loop.
            if (i == std::string::npos)
                i = n;
        } else if (text.compare(i, 2, "/*") == 0) {
            i = text.find("*/", i + 2);
            i = i == std::string::npos ? n : i + 2;
        } else if (c == '"' || c == '\'') {
            // Character literals are scanned like strings but not collected, because a '"' would
            // otherwise open a string and turn the rest of the text inside out.
            std::size_t j = i + 1;
            while (j < n && text[j] != c) {
                // Steps over the escaped character too, so in "a\"b" the middle quote does not end
                // the literal.
                if (text[j] == '\\')
                    ++j;
                ++j;
            }
            if (c == '"')
                literals.push_back(unescape(text.substr(i + 1, j - i - 1)));
            i = j + 1;
        } else {
            ++i;
        }
    }
    return literals;
}

// The letter in a documented heading, E or F, and the macro used in the message table both map to
// this, so the two sides can be compared.
enum class Kind { ERROR, FATAL };

// ---------------------------------------------------------------- the table

// A message of the compiler's table, src/diagnostics/messages.def.
struct TableEntry {
    // The identifier from the table, turned into a string by the macro; one test searches the
    // sources for it behind msg::.
    const char* name;
    Kind kind;
    int number;
    std::string text;
};

// The definition file is a list of macro calls, and each call expands here to one initialiser.
// FATAL takes arguments, so the Kind::FATAL inside its own body, followed by a comma, is not
// expanded again. Both macros are undefined afterwards so that the code below can use the names
// freely.
const std::vector<TableEntry> table = {
#define MESSAGE(name, number, text) {#name, Kind::ERROR, number, text},
#define FATAL(name, number, text) {#name, Kind::FATAL, number, text},
#include "diagnostics/messages.def"
#undef MESSAGE
#undef FATAL
};

// ---------------------------------------------------------------- messages.md

struct DocEntry {
    Kind kind = Kind::ERROR;
    int number = 0;
    std::string text;
    int line = 0;                    // in messages.md
    // Lines without their ends; the test that compiles them adds CR LF again. Empty for entries
    // whose example is of another kind, and those entries are then not compiled.
    std::vector<std::string> source; // a ```tavo block: compiled by the test
    std::vector<std::string> err;    // the ```err block: the lines it gives
    bool has_example = false;        // any example block (tavo, text, sh)
};

std::vector<DocEntry> read_message_doc()
{
    // Reads line by line with one state, inside or outside a fence. A heading opens a new entry,
    // and the fenced blocks that follow are added to the latest entry until the next heading.
    std::vector<DocEntry> entries;
    const std::vector<std::string> lines = lines_of(read_file(source_dir / "docs/messages.md"));
    // The number must have exactly three digits and the heading must fill the whole line; a
    // heading of another shape is not seen as an entry, and its blocks would go to the entry
    // before it.
    const std::regex heading(R"(### ([EF])(\d{3}) (.+))");
    std::string block; // the kind of the fenced block we are in, or ""
    bool in_block = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line == "## Warnings")
            break; // the front ends' warnings, not the compiler's messages
        if (line.rfind("```", 0) == 0) {
            if (!in_block) {
                in_block = true;
                // The rest of the opening fence is the block's kind. The closing fence leaves it
                // set, which does no harm because it is looked at only while in_block is true.
                block = line.substr(3);
                if (!entries.empty() && (block == "tavo" || block == "text" || block == "sh"))
                    entries.back().has_example = true;
            } else {
                in_block = false;
            }
            continue;
        }
        if (in_block) {
            // Blocks before the first heading belong to no entry, and back() on an empty vector is
            // undefined.
            if (entries.empty())
                continue;
            if (block == "tavo")
                entries.back().source.push_back(line);
            else if (block == "err")
                entries.back().err.push_back(line);
            continue;
        }
        std::smatch m;
        if (std::regex_match(line, m, heading)) {
            DocEntry e;
            e.kind = m[1] == "F" ? Kind::FATAL : Kind::ERROR;
            e.number = std::stoi(m[2]);
            e.text = m[3];
            // Lines are counted from 1 in failure messages, while i starts at 0.
            e.line = static_cast<int>(i + 1);
            entries.push_back(e);
        }
    }
    return entries;
}

// The documented text as it stands in the code: NAME.NAS is the output
// file's name, which the code inserts with %s.
std::string code_text(const std::string& doc_text)
{
    std::string text = doc_text;
    const std::size_t at = text.find("NAME.NAS");
    // Replaces all 8 characters of NAME.NAS, the extension included, so the result compares equal
    // to a table text that has %s for the whole file name.
    if (at != std::string::npos)
        text.replace(at, 8, "%s");
    return text;
}

std::string regex_escape(const std::string& s)
{
    // The characters with a meaning in the regex syntax used here. Message texts may contain
    // brackets, dots or stars, which must match literally.
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string out;
    for (char c : s) {
        if (special.find(c) != std::string::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// The error-file line of an entry's own message, with any file and line.
std::regex own_line(const DocEntry& e)
{
    // Escaping comes first, so the name to look for is now written NAME\.NAS, and the \S+ put in
    // afterwards is not escaped itself.
    std::string text = regex_escape(e.text);
    const std::size_t at = text.find("NAME\\.NAS");
    // Only the four letters of NAME are replaced. The escaped extension stays, so the pattern
    // becomes \S+\.NAS and accepts TEST.NAS.
    if (at != std::string::npos)
        text.replace(at, 4, R"(\S+)");
    const std::string number = std::to_string(e.number);
    // A fatal line has a file but no line number, as in "Fatal(F102) FILE: text", while an error
    // line has both, as in "Error(E12) FILE 3: text".
    if (e.kind == Kind::FATAL)
        return std::regex("Fatal\\(F" + number + "\\) \\S+: " + text);
    return std::regex("Error\\(E" + number + "\\) \\S+ \\d+: " + text);
}

std::string describe(const DocEntry& e)
{
    return std::string(e.kind == Kind::FATAL ? "F" : "E") + std::to_string(e.number) + " \"" + e.text +
           "\" (docs/messages.md line " + std::to_string(e.line) + ")";
}

// ---------------------------------------------------------------- running

using RunResult = testing_support::Outcome;

// Takes the folder first and hands it on as the working directory, so the relative names in argv,
// such as TEST, refer to files in the scratch folder.
RunResult run(const fs::path& folder, const std::vector<std::string>& argv)
{
    return testing_support::run(argv, folder.string());
}

fs::path fresh_folder(const std::string& name)
{
    // The process id in the path keeps test processes that run at the same time out of each
    // other's files.
    const fs::path folder = fs::temp_directory_path() / ("tavo_docs_" + std::to_string(getpid())) / name;
    // Clears what an earlier run may have left, so that a test cannot read an old error file and
    // pass on it.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// Keeps the lines that begin with one of the three message prefixes, in file order, and drops the
// rest, such as the banner and empty lines, which the documentation's err blocks need not repeat.
std::vector<std::string> message_lines(const std::string& err_file)
{
    std::vector<std::string> found;
    for (const std::string& line : lines_of(err_file))
        if (line.rfind("Error(", 0) == 0 || line.rfind("Fatal(", 0) == 0 || line.rfind("Warning(", 0) == 0)
            found.push_back(line);
    return found;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& l : lines)
        text += "    " + l + "\n";
    return text;
}

// ---------------------------------------------------------------- the message table

TEST(MessageTable, EveryMessageOfTheTableIsListed)
{
    const std::vector<DocEntry> doc = read_message_doc();
    ASSERT_GT(table.size(), 50u);
    for (const TableEntry& m : table) {
        // Looks up by number and text together, because one number may stand for several messages.
        // The kind is left out of the search, so an entry with the wrong letter is reported as
        // that and not as missing.
        const auto listed = std::find_if(doc.begin(), doc.end(), [&](const DocEntry& e) {
            return e.number == m.number && code_text(e.text) == m.text;
        });
        if (listed == doc.end()) {
            ADD_FAILURE() << "not in docs/messages.md: " << m.name << " " << m.number << " \"" << m.text << "\"";
            continue;
        }
        EXPECT_EQ(listed->kind, m.kind) << describe(*listed) << ": wrong letter (E for errors, F for fatal ones)";
    }
}

TEST(MessageTable, EveryListedMessageIsInTheTable)
{
    const std::vector<DocEntry> doc = read_message_doc();
    ASSERT_GT(doc.size(), 50u);
    // The key is the pair of number and text: a repeated number is allowed, a repeated message is
    // not.
    std::set<std::pair<int, std::string>> seen;
    for (const DocEntry& e : doc) {
        EXPECT_TRUE(seen.insert({e.number, e.text}).second) << "listed twice: " << describe(e);
        EXPECT_TRUE(
            std::any_of(table.begin(), table.end(),
                        [&](const TableEntry& m) { return m.number == e.number && m.text == code_text(e.text); }))
            << "not in src/diagnostics/messages.def: " << describe(e);
    }
}

// A name of the table that no code uses would be documented but never issued.
TEST(MessageTable, EveryMessageIsIssuedSomewhere)
{
    // Joins the sources into one text so that each name needs one search. Only .cpp and .h files
    // are read, so the entry in messages.def does not count as a use.
    std::string code;
    for (const auto& entry : fs::recursive_directory_iterator(source_dir / "src"))
        if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h")
            code += read_file(entry.path());
    for (const TableEntry& m : table) {
        // The word boundaries keep a name from being found inside a longer one: an underscore
        // counts as a word character, so msg::A_B does not satisfy a search for msg::A.
        EXPECT_TRUE(std::regex_search(code, std::regex(std::string("\\bmsg::") + m.name + "\\b")))
            << m.name << " (" << m.number << " \"" << m.text << "\") is never issued in src/";
    }
}

TEST(MessageTable, IsSortedAndEveryEntryHasAnExample)
{
    const std::vector<DocEntry> doc = read_message_doc();
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const DocEntry& e = doc[i];
        if (i > 0) {
            // Equal neighbours are in order, since several messages can share a number.
            EXPECT_LE(doc[i - 1].number, e.number) << "not sorted by number: " << describe(e);
        }
        // F102 (a read error part way through the source) has no example.
        if (!(e.kind == Kind::FATAL && e.number == 102)) {
            EXPECT_TRUE(e.has_example) << "no example: " << describe(e);
            EXPECT_FALSE(e.err.empty()) << "no ```err block: " << describe(e);
        }
        if (!e.err.empty()) {
            const std::regex own = own_line(e);
            EXPECT_TRUE(
                std::any_of(e.err.begin(), e.err.end(), [&](const std::string& l) { return std::regex_match(l, own); }))
                << "the example does not show its own message: " << describe(e);
        }
    }
}

TEST(MessageTable, ExamplesGiveTheLinesShown)
{
    const std::vector<DocEntry> doc = read_message_doc();
    // Counts the examples that were run and also numbers their folders, since the message number
    // alone would not be unique.
    int compiled = 0;
    for (const DocEntry& e : doc) {
        if (e.source.empty())
            continue;
        SCOPED_TRACE(describe(e));
        EXPECT_EQ(e.source.size(), 2u) << "examples are two lines long";
        const fs::path folder = fresh_folder("message_" + std::to_string(compiled));
        std::string source;
        for (const std::string& l : e.source)
            source += l + "\r\n";
        // Rebuilds the source with CR LF after each line, the last one included.
        write_file(folder / "TEST.TVS", source);
        const RunResult r = run(folder, {TAVO_BINARY, "TEST"});
        EXPECT_EQ(r.status, 1);
        const std::vector<std::string> actual = message_lines(read_file(folder / "TEST.ERR"));
        std::vector<std::string> expected = e.err;
        // A last line "..." in the err block means that more messages follow. With A, B and "..."
        // documented, the error file must hold at least three messages and begin with A and B.
        const bool more = !expected.empty() && expected.back() == "...";
        if (more) {
            expected.pop_back();
            EXPECT_GT(actual.size(), expected.size()) << "\"...\" but no further messages:\n" << joined(actual);
            // A failed EXPECT does not stop the test, so the size is tested again here; std::equal
            // would otherwise read past the end of a shorter actual list.
            EXPECT_TRUE(actual.size() >= expected.size() &&
                        std::equal(expected.begin(), expected.end(), actual.begin()))
                << "expected these first lines:\n"
                << joined(expected) << "got:\n"
                << joined(actual);
        } else {
            EXPECT_EQ(actual, expected) << "expected:\n" << joined(expected) << "got:\n" << joined(actual);
        }
        ++compiled;
    }
    EXPECT_GT(compiled, 60);
    // Asks for a folder only to learn its parent, the folder of this process, and removes that
    // with all examples in it.
    fs::remove_all(fresh_folder("x").parent_path());
}

// The texts the driver and the diagnostic stream write on the console.
TEST(MessageTable, ConsoleLinesAreExplained)
{
    const std::string doc = read_file(source_dir / "docs/messages.md");
    std::vector<std::string> texts;
    // The driver's literals are all taken as console texts, whereas from the diagnostics files
    // only those with ABORT are taken.
    for (const char* file : {"src/driver/main.cpp", "src/driver/summary.cpp"})
        for (const std::string& text : string_literals(read_file(source_dir / file)))
            texts.push_back(text);
    for (const char* file : {"src/diagnostics/error.cpp", "src/diagnostics/error.h"})
        for (const std::string& text : string_literals(read_file(source_dir / file)))
            if (text.find("ABORT") != std::string::npos)
                texts.push_back(text);
    int checked = 0;
    for (std::string text : texts) {
        // Removes what the documentation cannot show literally: line ends and number placeholders.
        // Each search starts again from the front, so repeated occurrences go too: "%d of %d\r\n"
        // becomes " of ".
        for (const char* drop : {"\r", "\n", "%d"})
            for (std::size_t at; (at = text.find(drop)) != std::string::npos;)
                text.erase(at, std::strlen(drop));
        // Short remains such as punctuation or formats would be found almost anywhere and prove
        // nothing. Literals that end in .h are the names in #include lines.
        if (text.empty() || text.size() < 5 || text.find(".h") == text.size() - 2)
            continue;
        EXPECT_NE(doc.find(text), std::string::npos)
            << "console text not explained in docs/messages.md: \"" << text << "\"";
        ++checked;
    }
    // Guards against a loop that skips everything, for example after the texts have moved to
    // another source file.
    EXPECT_GE(checked, 12);
}

// ---------------------------------------------------------------- habit notes

// The rows of the table under "## Notes on habits from other languages",
// split at " | ".
std::vector<std::vector<std::string>> habit_rows()
{
    const std::vector<std::string> lines = lines_of(read_file(source_dir / "docs/messages.md"));
    std::vector<std::vector<std::string>> rows;
    auto line = std::find(lines.begin(), lines.end(), "## Notes on habits from other languages");
    // Without the heading the result is empty, which the test then reports as a wrong number of
    // rows.
    if (line == lines.end())
        return rows;
    line = std::find_if(line, lines.end(), [](const std::string& l) { return l.rfind("|---", 0) == 0; });
    // The first step passes the rule line under the column titles. The table ends at the first
    // line that does not start with a bar, and the length test keeps the size() - 4 below from
    // wrapping around.
    for (++line; line < lines.end() && line->size() > 4 && line->front() == '|'; ++line) {
        std::vector<std::string> cells;
        // Cuts off the "| " in front and the " |" behind: "| a | b |" has 9 characters, the 5 from
        // position 2 are "a | b", and these split into "a" and "b".
        const std::string inner = line->substr(2, line->size() - 4);
        std::size_t from = 0;
        for (std::size_t at; (at = inner.find(" | ", from)) != std::string::npos; from = at + 3)
            cells.push_back(inner.substr(from, at - from));
        // The last cell has no separator after it, so the loop above leaves it over.
        cells.push_back(inner.substr(from));
        rows.push_back(cells);
    }
    return rows;
}

// The numbers of the messages, each once, in the table's order.
std::string messages_cell(const std::vector<msg::Id>& messages)
{
    std::string text;
    // Keyed by number and not by id, because different ids can carry the same number: numbers 5, 5
    // and 9 give "E5, E9".
    std::set<int> shown;
    for (msg::Id id : messages)
        if (shown.insert(msg::table[id].number).second)
            text += (text.empty() ? "E" : ", E") + std::to_string(msg::table[id].number);
    // An empty list means that the note is not bound to particular messages; the test of the
    // examples skips its message check in that case.
    return text.empty() ? "any" : text;
}

// Each line of the example as code, the lines separated by <br>.
std::string example_cell(std::string_view example)
{
    // A two-line example a, b becomes `a`<br>`b`, since a table row in the documentation must stay
    // on one line.
    std::string cell;
    for (const std::string& line : lines_of(std::string(example)))
        cell += (cell.empty() ? "`" : "<br>`") + line + "`";
    return cell;
}

TEST(HabitNotes, TheDocsShowTheTableOfTheCode)
{
    const std::vector<std::vector<std::string>> rows = habit_rows();
    const std::vector<tavo::Habit>& habits = tavo::habits();
    // The loop uses one index for both lists, so the counts must agree before it starts; rows and
    // habits are also compared in order.
    ASSERT_EQ(rows.size(), habits.size()) << "docs/messages.md shows another number of habit notes than src/library";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const tavo::Habit& h = habits[i];
        SCOPED_TRACE(std::string(h.title));
        // Must stop the test on failure, because the four cells are indexed right after it.
        ASSERT_EQ(rows[i].size(), 4u) << "columns: Habit | Example | Messages | Note";
        EXPECT_EQ(rows[i][0], h.title);
        EXPECT_EQ(rows[i][1], example_cell(h.example));
        EXPECT_EQ(rows[i][2], messages_cell(h.messages));
        EXPECT_EQ(rows[i][3], h.note);
    }
}

// Each example gets its own note, with one of the messages listed, and no
// other note first.
TEST(HabitNotes, EveryExampleGetsItsNote)
{
    for (const tavo::Habit& h : tavo::habits()) {
        SCOPED_TRACE(std::string(h.example));
        // An example is only a fragment, so the library's common header goes in front of it to
        // form the source that is compiled.
        const std::string source = std::string(tavo::kHabitExampleHeader) + "\r\n" + std::string(h.example) + "\r\n";
        const tavo::Compilation c = tavo::compile(source, "TEST");
        // Takes the first diagnostic with a hint and passes over those without one. A different
        // note that comes earlier is therefore found here and fails the comparison below.
        const auto noted = std::find_if(c.diagnostics.begin(), c.diagnostics.end(),
                                        [](const tavo::Diagnostic& d) { return !d.hint.empty(); });
        ASSERT_NE(noted, c.diagnostics.end()) << "no note at all";
        EXPECT_EQ(noted->hint, h.note);
        if (!h.messages.empty()) {
            EXPECT_TRUE(std::any_of(h.messages.begin(), h.messages.end(),
                                    [&](msg::Id id) { return tavo::is_message(*noted, id); }))
                << "the note came with message " << noted->number << " " << noted->message;
        }
    }
}

// ---------------------------------------------------------------- anchors

// Every section of a message or warning has the anchor the front ends link
// to (its heading's words joined by hyphens), and no two share one.
TEST(Anchors, EveryHeadingHasItsOwnAnchor)
{
    const std::vector<std::string> lines = lines_of(read_file(source_dir / "docs/messages.md"));
    // The anchor pattern contains )" itself, which would end a plain raw string, hence the
    // delimiter re.
    const std::regex heading(R"(### ([EFW]\d+ .+))"), anchor(R"re(<a id="([^"]+)"></a>)re");
    std::set<std::string> seen;
    int headings = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::smatch h;
        if (!std::regex_match(lines[i], h, heading))
            continue;
        ++headings;
        std::smatch a;
        // The anchor stands two lines above the heading with an empty line between, so a heading
        // in the first two lines would make i - 2 wrap around.
        ASSERT_GE(i, 2u);
        ASSERT_TRUE(std::regex_match(lines[i - 2], a, anchor) && lines[i - 1].empty())
            << "no anchor line before: " << lines[i];
        // A message's anchor as the front ends give it; a warning's from its heading.
        std::string wanted = tavo::anchor_of(h[1].str());
        // A message's anchor is computed from a diagnostic, so one is built from the heading: in
        // "E012 Text", characters 1 to 3 give the number 12 and the text starts at position 5.
        if (h[1].str()[0] != 'W') {
            tavo::Diagnostic d;
            d.kind = h[1].str()[0] == 'F' ? tavo::DiagnosticKind::Fatal : tavo::DiagnosticKind::Error;
            d.number = std::stoi(h[1].str().substr(1, 3));
            d.message = code_text(h[1].str().substr(5));
            wanted = tavo::message_anchor(d);
        }
        EXPECT_EQ(a[1], wanted) << lines[i];
        // A second element with the same id could not be reached by a link, so a failed insert is
        // an error.
        EXPECT_TRUE(seen.insert(a[1]).second) << "anchor used twice: " << a[1];
    }
    // Compares two ways of counting. The message reader stops at "## Warnings", so the warning
    // sections are added from the library's list; a message heading placed after that point makes
    // the sums differ.
    EXPECT_EQ(headings, static_cast<int>(read_message_doc().size() + tavo::warning_kinds().size()));
}

// Where a number stands for several messages, each of their sections says so
// and links to the others.
TEST(Anchors, RepeatedNumbersNameTheOtherMessages)
{
    const std::string text = read_file(source_dir / "docs/messages.md");
    const std::vector<DocEntry> doc = read_message_doc();
    for (const DocEntry& e : doc) {
        std::vector<const DocEntry*> others;
        for (const DocEntry& o : doc)
            if (o.number == e.number && &o != &e)
                others.push_back(&o);
        if (others.empty())
            continue;
        const std::string code = std::string(e.kind == Kind::FATAL ? "F" : "E") + std::to_string(e.number);
        // The text and the line feed are part of the search, since the number alone would find the
        // first of the sections that share it.
        const std::size_t section = text.find("### " + code + " " + e.text + "\n");
        ASSERT_NE(section, std::string::npos) << describe(e);
        const std::size_t said = text.find("*The number " + std::to_string(e.number) + " stands for ", section);
        ASSERT_NE(said, std::string::npos) << describe(e);
        const std::string line = text.substr(said, text.find('\n', said) - said);
        // The search for the sentence runs on past the section's end, so a section without one
        // would find the next section's. In the last section there is no further heading, and
        // npos, the largest value, lets the comparison hold.
        EXPECT_LT(said, text.find("\n### ", section + 4)) << describe(e) << ": not in its own section";
        for (const DocEntry* o : others) {
            tavo::Diagnostic d;
            d.kind = o->kind == Kind::FATAL ? tavo::DiagnosticKind::Fatal : tavo::DiagnosticKind::Error;
            d.number = o->number;
            d.message = code_text(o->text);
            // The link must stand in the same line as the sentence, because only that line was cut
            // out.
            EXPECT_NE(line.find("(#" + tavo::message_anchor(d) + ")"), std::string::npos)
                << describe(e) << " does not link to " << describe(*o);
        }
    }
}

// ---------------------------------------------------------------- warnings

struct WarningDoc {
    std::string code, title, body;
    std::vector<std::string> source; // ```tavo (CR LF) or ```lf (LF line ends)
    // Chosen by the fence word of the example; it decides which line end the test puts back after
    // each source line.
    bool lf = false;
    std::vector<std::string> warnings; // the ```warnings block
};

std::vector<WarningDoc> read_warning_doc()
{
    std::vector<WarningDoc> entries;
    const std::vector<std::string> lines = lines_of(read_file(source_dir / "docs/messages.md"));
    const std::regex heading(R"(### (W\d+) (.+))");
    std::string block;
    bool in_block = false, in_warnings = false;
    for (const std::string& line : lines) {
        // Once the heading has been seen this stays true to the end of the file, so the message
        // sections before it are skipped.
        in_warnings = in_warnings || line == "## Warnings";
        if (!in_warnings)
            continue;
        std::smatch m;
        // Headings count only outside fences; inside a block such a line is example text.
        if (!in_block && std::regex_match(line, m, heading)) {
            entries.push_back({m[1], m[2], "", {}, false, {}});
            continue;
        }
        if (line.rfind("```", 0) == 0) {
            in_block = !in_block;
            // One flag toggles at each fence, so fences must come in pairs; an unclosed one would
            // swap text and blocks for the rest of the file.
            block = in_block ? line.substr(3) : "";
            if (in_block && block == "lf" && !entries.empty())
                entries.back().lf = true;
            continue;
        }
        if (entries.empty())
            continue;
        if (in_block && (block == "tavo" || block == "lf"))
            entries.back().source.push_back(line);
        else if (in_block && block == "warnings")
            entries.back().warnings.push_back(line);
        else if (!in_block)
            entries.back().body += line + "\n";
    }
    return entries;
}

// Every warning has its section, with its name, and its example gives the
// warning shown (as tavo-run shows its first line).
TEST(Warnings, EachHasItsSectionAndExample)
{
    const std::vector<WarningDoc> doc = read_warning_doc();
    ASSERT_EQ(doc.size(), tavo::warning_kinds().size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        // Sections and kinds are paired by index, so the documentation must keep the order of
        // warning_kinds().
        const tavo::WarningKind& kind = tavo::warning_kinds()[i];
        const WarningDoc& d = doc[i];
        SCOPED_TRACE(d.code + " " + d.title);
        EXPECT_EQ(d.code, kind.code);
        EXPECT_EQ(d.title, kind.title);
        EXPECT_NE(d.body.find("Name `" + std::string(kind.name) + "`"), std::string::npos);
        ASSERT_FALSE(d.source.empty());
        std::string source;
        for (const std::string& line : d.source)
            source += line + (d.lf ? "\n" : "\r\n");
        tavo::Options options;
        // Set for both sorts of example, although only an lf example has line feeds without a
        // carriage return.
        options.convert_lone_lf = true;
        const tavo::Compilation c = tavo::compile(source, "TEST", options);
        // Collects everything presented, errors as well as warnings, so an example that gives one
        // message too many fails. A line has the form "TEST.TVS:2:5: warning: text [code]".
        std::vector<std::string> shown;
        for (const tavo::Message& m : tavo::present(source, "TEST", c).messages)
            shown.push_back("TEST.TVS:" + std::to_string(m.start.line) + ":" + std::to_string(m.start.column) + ": " +
                            (m.severity == tavo::Severity::Warning ? "warning: " : "error: ") + m.text + " [" + m.code +
                            "]");
        EXPECT_EQ(shown, d.warnings);
    }
}

// ---------------------------------------------------------------- examples/

std::vector<fs::path> example_sources()
{
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(source_dir / "examples"))
        if (entry.path().extension() == ".TVS")
            found.push_back(entry.path());
    // Directory iteration has no fixed order; sorting makes the test order the same on each
    // machine.
    std::sort(found.begin(), found.end());
    return found;
}

// CR LF line ends only (a lone CR is allowed where `lone_cr` says so: the
// echo of READLN in an expected output).
std::string line_end_problem(const std::string& text, bool lone_cr)
{
    // Returns the first problem found, or an empty string if there is none. "A\nB" gives the line
    // feed at byte 1; an empty text has no problem.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            return "a line feed without carriage return at byte " + std::to_string(i);
        if (!lone_cr && text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return "a carriage return without line feed at byte " + std::to_string(i);
    }
    // Where a lone carriage return is allowed, the last line may also end without a line end, as
    // program output can.
    if (!lone_cr && !text.empty() && text.back() != '\n')
        return "no line end after the last line";
    return "";
}

TEST(Examples, AreDosTextWithTheirExpectedRun)
{
    const std::vector<fs::path> sources = example_sources();
    ASSERT_GE(sources.size(), 6u);
    for (const fs::path& tvs : sources) {
        SCOPED_TRACE(tvs.filename().string());
        EXPECT_EQ(line_end_problem(read_file(tvs), false), "");
        fs::path out = tvs;
        out.replace_extension(".out");
        EXPECT_TRUE(fs::exists(out)) << "every example has its expected output " << out.filename();
        // Files that do not exist are skipped here; the presence of the .out file is checked
        // above, and the other two are optional.
        for (const char* ext : {".in", ".out", ".screen"}) {
            fs::path expected = tvs;
            expected.replace_extension(ext);
            if (fs::exists(expected)) {
                EXPECT_EQ(line_end_problem(read_file(expected), std::string(ext) == ".out"), "") << ext;
            }
        }
        fs::path screen = tvs;
        screen.replace_extension(".screen");
        if (fs::exists(screen)) {
            EXPECT_EQ(lines_of(read_file(screen)).size(), 25u) << "a screen has 25 rows";
        }
    }
}

TEST(Examples, CompileWithoutMessagesAndAssemble)
{
    // The complete error file of a compilation without messages, compared byte for byte, so a
    // warning in it would fail the test as well.
    const std::string clean_err = "Compiling ....\r\n\r\nSuccessful compiled!!!\r\n\r\n";
    int n = 0;
    for (const fs::path& tvs : example_sources()) {
        SCOPED_TRACE(tvs.filename().string());
        const std::string name = tvs.stem().string();
        const fs::path folder = fresh_folder("example_" + std::to_string(n++));
        fs::copy_file(tvs, folder / tvs.filename());
        const RunResult r = run(folder, {TAVO_BINARY, name});
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(read_file(folder / (name + ".ERR")), clean_err);
        const std::string nasm = NASM_BINARY;
        // Without nasm the compiler's part has been checked already, and only assembling is left
        // out.
        if (nasm.empty())
            continue;
        const std::string nas = read_file(folder / (name + ".NAS"));
        // The last line's own line end adds no extra line, so the count is also the number of the
        // last line.
        const std::size_t last_line = lines_of(nas).size();
        const RunResult a = run(folder, {nasm, "-f", "bin", name + ".NAS", "-o", name + ".COM"});
        EXPECT_EQ(a.status, 0) << a.err;
        // NASM's one remark, on the file's last line "END", is expected.
        const std::string allowed = name + ".NAS:" + std::to_string(last_line) + ": warning: label alone on a line";
        for (const std::string& line : lines_of(a.err))
            EXPECT_EQ(line.rfind(allowed, 0), 0u) << "nasm: " << line;
        EXPECT_GT(fs::file_size(folder / (name + ".COM")), 0u);
    }
    fs::remove_all(fresh_folder("x").parent_path());
}

// ---------------------------------------------------------------- keywords

std::vector<std::string> keywords()
{
    // Takes the keywords from the scanner's source: literals of at least two characters, all
    // capital letters. Literals with a small letter, digit, sign or space are left out.
    std::vector<std::string> found;
    for (const std::string& text : string_literals(read_file(source_dir / "src/scanner/token.cpp")))
        if (text.size() >= 2 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
            found.push_back(text);
    return found;
}

bool names_word(const std::string& text, const std::string& word)
{
    // Ignores case, since a grammar may spell the keywords in small letters, and matches whole
    // words, so DO is not found within DOWN.
    return std::regex_search(text, std::regex("\\b" + word + "\\b", std::regex::icase));
}

TEST(Keywords, AreNamedByTheEditorsAndTheReference)
{
    const std::vector<std::string> words = keywords();
    // An exact count, because the list is picked from literals by their shape: a keyword lost, or
    // another capital-letter literal added, shows here. Adding a keyword to the language means
    // changing this number.
    ASSERT_EQ(words.size(), 34u) << "the keyword table of src/scanner/token.cpp";
    const std::map<std::string, std::string> files = {
        {"editors/vim/syntax/tavo.vim", read_file(source_dir / "editors/vim/syntax/tavo.vim")},
        {"editors/vscode/syntaxes/tavo.tmLanguage.json",
         read_file(source_dir / "editors/vscode/syntaxes/tavo.tmLanguage.json")},
    };
    const std::string reference = read_file(source_dir / "docs/language.md");
    const std::size_t from = reference.find("### Keywords");
    ASSERT_NE(from, std::string::npos);
    // Cuts out the section up to the next ###, searching from behind its own three signs. If no
    // heading follows, the length is larger than the rest and substr stops at the end. A keyword
    // named elsewhere in the reference does not count.
    const std::string keyword_section = reference.substr(from, reference.find("###", from + 3) - from);
    for (const std::string& word : words) {
        for (const auto& [name, text] : files)
            EXPECT_TRUE(names_word(text, word)) << name << " does not know the keyword " << word;
        EXPECT_TRUE(names_word(keyword_section, word)) << "docs/language.md does not list the keyword " << word;
    }
}

} // namespace
