// The compiler as a library: it must agree byte for byte with the command,
// and its records (columns, token texts, symbols, line map) must say where
// things are in the source.

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "library/compiler.h"
#include "programs.h"
#include "subprocess.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// ------------------------------------------------------------------ agreement

struct CommandResult {
    int status;
    std::string console, err, nas;
    // Kept apart from the texts, since an empty text does not tell whether the file was written.
    bool err_exists, nas_exists;
};

// Runs the real command on the source in a temporary folder of its own, so neither earlier output
// nor a neighbouring run can affect the result.
CommandResult run_tavo(const std::string& source, const std::string& name)
{
    const std::string dir = make_temp_dir("tavo-library-");
    write_file(dir + "/" + name + ".TVS", source);
    // The command gets the bare name and finds name.TVS because the folder is its working
    // directory.
    const Outcome o = run({TAVO_BINARY, name}, dir);
    // The values are given by position, so their order must match the fields of CommandResult.
    CommandResult r{o.status,
                    o.out,
                    read_file(dir + "/" + name + ".ERR"),
                    read_file(dir + "/" + name + ".NAS"),
                    file_exists(dir + "/" + name + ".ERR"),
                    file_exists(dir + "/" + name + ".NAS")};
    // Everything has been read into r by now; the folder must not go earlier.
    remove_tree(dir);
    return r;
}

// Compiles the source both ways and compares every result the two share. `what` names the program
// in each failure message, since one test calls this many times.
void expect_agreement(const std::string& source, const std::string& name, const std::string& what)
{
    const CommandResult command = run_tavo(source, name);
    const tavo::Compilation lib = tavo::compile(source, name);
    EXPECT_EQ(lib.status, command.status) << what;
    EXPECT_EQ(lib.console, command.console) << what;
    EXPECT_EQ(lib.err, command.err) << what;
    EXPECT_EQ(lib.nas, command.nas) << what;
    // The library has one flag for both files: if the command left only one of them, the flag has
    // to be false.
    EXPECT_EQ(lib.files_written, command.err_exists && command.nas_exists) << what;
}

TEST(Agreement, EveryGoldenSource)
{
    int compared = 0;
    for (const auto& entry : fs::recursive_directory_iterator(GOLDEN_DIR)) {
        if (entry.path().extension() != ".TVS")
            continue;
        const fs::path folder = entry.path().parent_path();
        // Cases that arrange files around the source test the command's file handling.
        if (fs::exists(folder / "args") || fs::exists(folder / "nas_link") || fs::exists(folder / "pre.ERR") ||
            fs::exists(folder / "pre.NAS") || fs::is_directory(entry.path()))
            continue;
        // The file's own name is used for compiling, because the compiler is given it as an
        // argument too; the full path goes into the messages.
        expect_agreement(read_file(entry.path()), entry.path().stem(), entry.path().string());
        ++compared;
    }
    // A lower bound on the number compared, so a wrong folder or too strict a filter above cannot
    // let the test pass with nothing checked.
    EXPECT_GE(compared, 80);
}

// Programs made of the language's pieces: valid ones, the same with tokens
// dropped, doubled or swapped, and random token soup.
class ProgramMaker {
public:
    // The seed fixes the whole sequence of programs. All methods draw from the one generator, so
    // an added or removed draw changes every program after it.
    explicit ProgramMaker(unsigned seed) : rng(seed) {}

    // Builds a program as a token list. It declares the variables a and b and the constant k,
    // which are the names that statement() and expression() use; a new name there needs a
    // declaration here.
    std::vector<std::string> valid()
    {
        std::vector<std::string> t = {"PROGRAM", "p", ";",     "VAR", "a", ",",      "b", ":",
                                      "LONGINT", ";", "CONST", "k",   "=", number(), ";"};
        // About half the programs have a procedure, placed after the declarations and before the
        // main block.
        if (coin())
            procedure(t);
        t.push_back("BEGIN");
        const int n = pick(1, 8);
        for (int i = 0; i < n; ++i)
            statement(t, 0);
        t.insert(t.end(), {"END", "."});
        return t;
    }

    // Starts from a valid program and makes one to three random edits: drop a token, double it, or
    // replace it. An edit may by chance leave the program valid, which does no harm, as only
    // agreement is tested.
    std::vector<std::string> broken()
    {
        std::vector<std::string> t = valid();
        const int edits = pick(1, 3);
        // pick() needs lo <= hi, and on an empty list the upper bound would be -1.
        for (int i = 0; i < edits && !t.empty(); ++i) {
            const auto at = static_cast<std::size_t>(pick(0, static_cast<int>(t.size()) - 1));
            switch (pick(0, 2)) {
            case 0: t.erase(t.begin() + static_cast<long>(at)); break;
            // The element is inserted before itself; std::vector::insert has to cope with a
            // reference into its own vector.
            case 1: t.insert(t.begin() + static_cast<long>(at), t[at]); break;
            default: t[at] = any_token(); break;
            }
        }
        return t;
    }

    // Up to 60 unrelated tokens; a count of 0 gives an empty source.
    std::vector<std::string> soup()
    {
        std::vector<std::string> t;
        const int n = pick(0, 60);
        for (int i = 0; i < n; ++i)
            t.push_back(any_token());
        return t;
    }

    // Joins the tokens with a separator after each, so neighbours never run together: "+" and "="
    // stay two tokens. About one separator in six is a CR LF, which spreads the program over
    // lines. It draws from the generator, so the same list can give a different layout on a second
    // call.
    std::string text(const std::vector<std::string>& tokens)
    {
        std::string s;
        for (const std::string& tok : tokens)
            s += tok + (pick(0, 5) == 0 ? "\r\n" : " ");
        return s;
    }

private:
    // Both bounds are included: pick(0, 5) has six outcomes.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    bool coin() { return pick(0, 1) == 1; }
    std::string number() { return std::to_string(pick(0, 3000)); }
    std::string name() { return coin() ? "a" : "b"; }

    // The local a hides the global one, while b still means the global, so both kinds of access
    // turn up in the body. The body starts at depth 1 and therefore nests one level less than the
    // main block.
    void procedure(std::vector<std::string>& t)
    {
        t.insert(t.end(), {"PROCEDURE", "q", ";", "VAR", "a", ":", "LONGINT", ";", "BEGIN"});
        statement(t, 1);
        t.insert(t.end(), {"END", ";"});
    }

    // Appends a random expression. Kinds 3 and 4 call it again one level deeper.
    void expression(std::vector<std::string>& t, int depth)
    {
        // Below depth 2 only the three simple kinds are left, which ends the recursion. Started at
        // depth 0, a chain of operators doubles at depths 0, 1 and 2, so there are at most 8
        // operands.
        const int kind = pick(0, depth > 2 ? 2 : 4);
        if (kind == 0)
            t.push_back(number());
        else if (kind == 1)
            t.push_back(name());
        else if (kind == 2)
            t.insert(t.end(), {"-", "k"});
        else if (kind == 3) {
            t.push_back("(");
            expression(t, depth + 1);
            t.push_back(")");
        } else {
            expression(t, depth + 1);
            static const char* ops[] = {"+", "-", "*", "/", "%"};
            t.push_back(ops[pick(0, 4)]);
            expression(t, depth + 1);
        }
    }

    void condition(std::vector<std::string>& t)
    {
        // Each side starts at depth 1, which limits it to 4 operands.
        expression(t, 1);
        static const char* ops[] = {"==", "!=", "<", ">", "<=", ">="};
        t.push_back(ops[pick(0, 5)]);
        expression(t, 1);
    }

    // Appends a statement with its closing semicolon. The compound forms call it again for their
    // bodies, and those bodies bring their own semicolons, so the IF, FOR and WHILE branches add
    // none.
    void statement(std::vector<std::string>& t, int depth)
    {
        // From depth 3 on only cases 0 to 3 are drawn, which hold no other statement. A main block
        // thus nests at most three compound statements around a simple one.
        switch (pick(0, depth > 2 ? 3 : 9)) {
        // Elements of a braced list are evaluated from left to right, so name() draws before
        // number() with every compiler. In a function call's arguments that order would be open.
        case 0: t.insert(t.end(), {name(), "=", number(), ";"}); break;
        case 1:
            t.insert(t.end(), {name(), coin() ? "+=" : "*="});
            expression(t, 0);
            t.push_back(";");
            break;
        case 2:
            t.insert(t.end(), {"WRITELN", "(", "'x'", ","});
            expression(t, 0);
            t.insert(t.end(), {")", ";"});
            break;
        case 3: t.insert(t.end(), {"INC", "(", name(), ")", ";"}); break;
        case 4:
            t.push_back("IF");
            condition(t);
            t.push_back("THEN");
            statement(t, depth + 1);
            // The branch before ELSE already ends with its semicolon.
            if (coin()) {
                t.push_back("ELSE");
                statement(t, depth + 1);
            }
            break;
        case 5:
            // The start is fixed at 1 and the end is random, so TO and DOWNTO also get loops that
            // would have no pass. The programs are compiled but never run.
            t.insert(t.end(), {"FOR", name(), "=", "1", coin() ? "TO" : "DOWNTO", number(), "DO"});
            statement(t, depth + 1);
            break;
        case 6:
            t.push_back("WHILE");
            condition(t);
            t.push_back("DO");
            statement(t, depth + 1);
            break;
        case 7:
            t.push_back("REPEAT");
            statement(t, depth + 1);
            t.push_back("UNTIL");
            condition(t);
            t.push_back(";");
            break;
        case 8:
            t.push_back("BEGIN");
            statement(t, depth + 1);
            t.insert(t.end(), {"END", ";"});
            break;
        default: t.insert(t.end(), {"GOTOXY", "(", "1", ",", "2", ")", ";", "ADD", "(", "a", ",", "3", ")", ";"});
        }
    }

    std::string any_token()
    {
        // Mixes keywords and operators with awkward pieces: the undeclared name zz, a number
        // beyond 32 bits, a comment, a character outside the language and a lone quote that opens
        // a string.
        static const char* tokens[] = {"PROGRAM", "VAR",         "CONST", "PROCEDURE", "BEGIN",  "END",    "IF",
                                       "THEN",    "ELSE",        "FOR",   "TO",        "DOWNTO", "DO",     "WHILE",
                                       "REPEAT",  "UNTIL",       "WRITE", "WRITELN",   "READLN", "GOTOXY", "CLRSCR",
                                       "WHEREX",  "ADD",         "INC",   "a",         "q",      "k",      "zz",
                                       "12",      "99999999999", "'s'",   "(",         ")",      ";",      ",",
                                       ".",       ":",           "=",     "+=",        "==",     "<",      "+",
                                       "*",       "/",           "{c}",   "@",         "'"};
        // The count comes from the array itself, so tokens can be added freely; that does change
        // the programs generated for a given seed.
        return tokens[pick(0, static_cast<int>(sizeof tokens / sizeof tokens[0]) - 1)];
    }

    std::mt19937 rng;
};

TEST(Agreement, GeneratedPrograms)
{
    // A fixed seed lets a failure be repeated: the message gives the kind of program and its
    // round.
    ProgramMaker maker(20261224);
    const int rounds = 1000; // three programs a round
    for (int i = 0; i < rounds; ++i) {
        // The three calls share one generator, so their order is part of the sequence. A single
        // later round cannot be made without running the ones before it.
        expect_agreement(maker.text(maker.valid()), "GEN", "valid program " + std::to_string(i));
        expect_agreement(maker.text(maker.broken()), "GEN", "broken program " + std::to_string(i));
        expect_agreement(maker.text(maker.soup()), "GEN", "token soup " + std::to_string(i));
        // Stops after the first round with a failure, since one difference between library and
        // command could otherwise repeat in hundreds of messages.
        if (HasFailure())
            break;
    }
}

TEST(Agreement, NameTooLongTouchesNothing)
{
    // With ".TVS" the file name has 80 characters. The source itself is correct, so the refusal
    // comes from the name alone.
    const std::string name(76, 'N');
    const tavo::Compilation c = tavo::compile(lines({"PROGRAM p;", "BEGIN", "END."}), name);
    const CommandResult command = run_tavo(lines({"PROGRAM p;", "BEGIN", "END."}), name);
    EXPECT_EQ(c.status, 1);
    EXPECT_FALSE(c.files_written);
    EXPECT_EQ(c.console, command.console);
    // A refused name must leave no text in the result either, in line with files_written being
    // false.
    EXPECT_TRUE(c.err.empty() && c.nas.empty());
}

TEST(Agreement, AbortAfterTwentyFiveErrorsLeavesWhatTheCommandLeaves)
{
    std::string source = "PROGRAM p;\r\nBEGIN\r\n";
    // x is never declared, so each of the 30 lines is an error, five more than the compiler
    // reports before it gives up.
    for (int i = 0; i < 30; ++i)
        source += "  x = 1;\r\n";
    source += "END.\r\n";
    const tavo::Compilation c = tavo::compile(source, "MANY");
    EXPECT_TRUE(c.aborted);
    // Exactly 25 of the 30 errors are recorded; the later lines are not reached.
    EXPECT_EQ(c.diagnostics.size(), 25u);
    EXPECT_NE(c.console.find("ABORT Compiling... Too much Errors\r\n"), std::string::npos);
    // The command stops at the same place, and whatever text it had written by then must match
    // too.
    expect_agreement(source, "MANY", "25 errors");
}

TEST(Agreement, ProgramTooLargeStopsTheTextAndItsLineMap)
{
    // x is declared and each line is correct; the sheer number of statements is what causes the
    // error.
    std::string source = "PROGRAM p;\r\nVAR x: LONGINT;\r\nBEGIN\r\n";
    for (int i = 0; i < 14000; ++i)
        source += "  INC(x);\r\n";
    source += "END.\r\n";
    expect_agreement(source, "BIG", "too large");
    const tavo::Compilation c = tavo::compile(source, "BIG");
    // An ASSERT rather than an EXPECT, because the next line reads element 0.
    ASSERT_FALSE(c.diagnostics.empty());
    EXPECT_EQ(c.diagnostics[0].number, 151);
    // Even where the text was cut short, the map has one entry per line feed in it. A map that
    // went on counting after the stop would be longer.
    EXPECT_EQ(static_cast<long>(c.line_map.size()), static_cast<long>(std::count(c.nas.begin(), c.nas.end(), '\n')));
}

TEST(Agreement, ConcurrentCallersGetTheirOwnResults)
{
    // One program compiles and the other uses an undeclared y, so state shared between callers
    // would show as errors in the good one or as missing errors in the bad one.
    const std::string good = lines({"PROGRAM p;", "BEGIN", "  WRITELN(1);", "END."});
    const std::string bad = lines({"PROGRAM p;", "BEGIN", "  y = 1;", "END."});
    // Results from single calls before any thread starts are the reference for all threads.
    const tavo::Compilation good_alone = tavo::compile(good, "G");
    const tavo::Compilation bad_alone = tavo::compile(bad, "B");
    std::vector<std::thread> threads;
    // One counter per thread, so no lock is needed; the main thread reads them only after the
    // joins.
    std::vector<int> mismatches(8, 0);
    // t is captured by value because the loop goes on changing it. The rest may be captured by
    // reference, as it outlives the joined threads.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                // In every pass the even and the odd threads compile different programs, and each
                // thread changes program from pass to pass.
                const bool use_good = (t + i) % 2 == 0;
                const tavo::Compilation c = tavo::compile(use_good ? good : bad, use_good ? "G" : "B");
                const tavo::Compilation& alone = use_good ? good_alone : bad_alone;
                if (c.nas != alone.nas || c.err != alone.err || c.console != alone.console)
                    ++mismatches[static_cast<std::size_t>(t)];
            }
        });
    for (std::thread& t : threads)
        t.join();
    // Counts the threads without a mismatch, which must be all 8.
    EXPECT_EQ(std::count(mismatches.begin(), mismatches.end(), 0), 8);
}

// ---------------------------------------------------------------- diagnostics

struct Expected {
    int number;
    // Both count from 1, and columns count bytes.
    long line, column;
    // The text at the reported place; it is empty where the source has ended.
    const char* token;
};

struct DiagnosticCase {
    const char* what;
    std::string source;
    // Further diagnostics may follow these, since one mistake can lead to others.
    std::vector<Expected> first; // the first diagnostics, in order
};

TEST(Diagnostics, NumberLineColumnAndToken)
{
    const std::string long_name(65, 'n');
    // The places can be worked out from the sources. "  WRITELN('abc" has 14 characters, so the CR
    // that breaks the string is at column 15. "PROGRAM " takes 8, so the long name starts at 9 and
    // its 65th character is at 9 + 64 = 73. "PROGRAM t; { abc" has 16, so its end is column 17.
    const std::vector<DiagnosticCase> cases = {
        {"undefined name", lines({"PROGRAM t;", "BEGIN", "  cnt = 1;", "END."}), {{266, 3, 3, "cnt"}}},
        {"missing ; before the next statement",
         lines({"PROGRAM t;", "VAR a: LONGINT;", "BEGIN", "  a = 1", "  WRITELN(a);", "END."}),
         {{236, 5, 3, "WRITELN"}}},
        {"assignment to a constant",
         lines({"PROGRAM t;", "CONST c = 1;", "BEGIN", "  c = 2;", "END."}),
         {{566, 4, 3, "c"}}},
        {"unknown character", lines({"PROGRAM t;", "BEGIN", "    @", "END."}), {{103, 3, 5, "@"}}},
        {"string over the line end: the line end's column",
         lines({"PROGRAM t;", "BEGIN", "  WRITELN('abc", "END."}),
         {{130, 3, 15, "\r"}}},
        {"identifier too long: its 65th character",
         "PROGRAM " + long_name + ";\r\nBEGIN\r\nEND.\r\n",
         {{100, 1, 9 + 64, "n"}}},
        {"end of file after a line end", lines({"PROGRAM t;", "BEGIN"}), {{223, 3, 1, ""}, {123, 3, 1, ""}}},
        {"end of file on the last line", "PROGRAM t;\r\nBEGIN", {{223, 2, 6, ""}, {123, 2, 6, ""}}},
        {"comment not closed: one past the last character", "PROGRAM t; { abc", {{134, 1, 17, ""}, {222, 1, 17, ""}}},
        {"FOR on a number: the name the lookup used",
         lines({"PROGRAM t;", "BEGIN", "  FOR 5 = 1 TO 2 DO WRITELN;", "END."}),
         {{375, 3, 7, "5"}, {266, 3, 7, "5"}}},
        {"a tab counts as one byte", "PROGRAM t;\r\nBEGIN\r\n\tzz = 1;\r\nEND.\r\n", {{266, 3, 2, "zz"}}},
    };
    for (const DiagnosticCase& c : cases) {
        const tavo::Compilation r = tavo::compile(c.source, "T");
        // Guards the indexing below; the message includes the error file's text to show what was
        // reported instead. A failure here ends the whole test, so later cases are not tried.
        ASSERT_GE(r.diagnostics.size(), c.first.size()) << c.what << "\n" << r.err;
        for (std::size_t i = 0; i < c.first.size(); ++i) {
            const tavo::Diagnostic& d = r.diagnostics[i];
            const Expected& e = c.first[i];
            EXPECT_EQ(d.number, e.number) << c.what << " #" << i;
            EXPECT_EQ(d.line, e.line) << c.what << " #" << i;
            EXPECT_EQ(d.column, e.column) << c.what << " #" << i;
            EXPECT_EQ(d.token, e.token) << c.what << " #" << i;
            EXPECT_EQ(d.kind, tavo::DiagnosticKind::Error) << c.what;
        }
    }
}

TEST(Diagnostics, FatalMessageEndsTheCompilation)
{
    std::string source = "PROGRAM t;\r\nVAR ";
    for (int i = 0; i < 201; ++i)
        source += (i ? ", v" : "v") + std::to_string(i);
    source += ": LONGINT;\r\nBEGIN\r\nEND.\r\n";
    const tavo::Compilation r = tavo::compile(source, "T");
    // Exactly one: after a fatal message nothing more is reported, though the compilation has not
    // yet reached BEGIN.
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].kind, tavo::DiagnosticKind::Fatal);
    EXPECT_EQ(r.diagnostics[0].number, 446);
    EXPECT_EQ(r.diagnostics[0].code(), "F446");
    EXPECT_EQ(r.diagnostics[0].line, 2);
    EXPECT_TRUE(r.aborted);
    EXPECT_EQ(r.status, 1);
}

TEST(Diagnostics, CodeAsTheErrorFileShowsIt)
{
    // The kind is left at its default, which must give the letter E; the fatal diagnostic above
    // gives F.
    tavo::Diagnostic d;
    d.number = 236;
    EXPECT_EQ(d.code(), "E236");
}

TEST(LineEnds, LoneLineFeedsCompileAsCrLfWhenAsked)
{
    // Mixes the line ends: the fourth line already has CR LF, the others a lone LF.
    const std::string lf = "PROGRAM t;\nVAR a: LONGINT;\nBEGIN\n  a = 1;\r\n  zz = 2;\nEND.\n";
    const tavo::Compilation plain = tavo::compile(lf, "T");
    EXPECT_FALSE(plain.line_ends_converted);
    EXPECT_EQ(plain.status, 1); // the compiler itself sees one long line

    tavo::Options options;
    options.convert_lone_lf = true;
    const tavo::Compilation converted = tavo::compile(lf, "T", options);
    EXPECT_TRUE(converted.line_ends_converted);
    ASSERT_EQ(converted.diagnostics.size(), 1u);
    EXPECT_EQ(converted.diagnostics[0].number, 266);
    // zz is on the fifth line. If the CR LF of the fourth line were converted as well and counted
    // twice, this would be 6.
    EXPECT_EQ(converted.diagnostics[0].line, 5);
    EXPECT_EQ(converted.diagnostics[0].column, 3);

    // With the option on but nothing to convert, the flag must stay false: it reports a change,
    // not the request.
    const tavo::Compilation dos = tavo::compile(lines({"PROGRAM t;", "BEGIN", "END."}), "T", options);
    EXPECT_FALSE(dos.line_ends_converted);
    EXPECT_EQ(dos.status, 0);
}

// ----------------------------------------------------- symbols and line map

TEST(Symbols, DeclarationsUsesScopesAndLabels)
{
    const tavo::Compilation r = tavo::compile(procedure_program, "P");
    ASSERT_EQ(r.status, 0) << r.err;
    // The list is read by index from here on, in the order of declaration: g, k, bump, and the g
    // inside bump.
    ASSERT_EQ(r.symbols.size(), 4u);

    const tavo::Symbol& g = r.symbols[0];
    EXPECT_EQ(g.name, "g");
    EXPECT_EQ(g.kind, tavo::SymbolKind::Variable);
    // An empty scope means the name belongs to the program and not to a procedure.
    EXPECT_EQ(g.scope, "");
    EXPECT_EQ(g.label, "_label0_");
    EXPECT_EQ(g.declared.line, 2);
    EXPECT_EQ(g.declared.column, 5);
    ASSERT_EQ(g.uses.size(), 3u);
    EXPECT_EQ(g.uses[0].line, 12);
    EXPECT_EQ(g.uses[0].column, 3);
    EXPECT_EQ(g.uses[1].line, 14);
    EXPECT_EQ(g.uses[1].column, 5);
    EXPECT_EQ(g.uses[2].line, 15);
    EXPECT_EQ(g.uses[2].column, 9);

    const tavo::Symbol& k = r.symbols[1];
    EXPECT_EQ(k.name, "k");
    EXPECT_EQ(k.kind, tavo::SymbolKind::Constant);
    EXPECT_EQ(k.value, 42);
    // A constant has no storage and so no label; its value goes straight into the code, as "PUSH
    // DWORD 42" in the line map test shows.
    EXPECT_EQ(k.label, "");
    EXPECT_EQ(k.declared.line, 3);
    EXPECT_EQ(k.declared.column, 7);
    ASSERT_EQ(k.uses.size(), 1u);
    EXPECT_EQ(k.uses[0].line, 7);
    EXPECT_EQ(k.uses[0].column, 7);

    const tavo::Symbol& bump = r.symbols[2];
    EXPECT_EQ(bump.name, "bump");
    EXPECT_EQ(bump.kind, tavo::SymbolKind::Procedure);
    // The 2 is also its place in the symbol list, after g at 0 and k at 1.
    EXPECT_EQ(bump.label, "_proc2_");
    EXPECT_EQ(bump.declared.line, 4);
    EXPECT_EQ(bump.declared.column, 11);
    ASSERT_EQ(bump.uses.size(), 1u);
    EXPECT_EQ(bump.uses[0].line, 11);

    const tavo::Symbol& local = r.symbols[3];
    EXPECT_EQ(local.name, "g");
    EXPECT_EQ(local.scope, "bump");
    // Locals have their own label prefix, and the number starts again from 0.
    EXPECT_EQ(local.label, "_loclabel0_");
    EXPECT_EQ(local.declared.line, 5);
    ASSERT_EQ(local.uses.size(), 2u);
    EXPECT_EQ(local.uses[0].line, 7);
    EXPECT_EQ(local.uses[0].column, 3);
    EXPECT_EQ(local.uses[1].line, 8);
    EXPECT_EQ(local.uses[1].column, 7);
}

// Splits at CR LF and drops the line ends, but keeps empty lines. Text after the last CR LF is
// left out, so the number of pieces equals the number of line ends and can be compared with the
// line map.
std::vector<std::string> nas_lines(const std::string& nas)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = nas.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(nas.substr(start, end - start));
    return out;
}

TEST(LineMap, EachGeneratedLineBelongsToItsStatement)
{
    const tavo::Compilation r = tavo::compile(procedure_program, "P");
    const std::vector<std::string> nas = nas_lines(r.nas);
    ASSERT_EQ(r.line_map.size(), nas.size());

    // (text of the NAS line, source line), from the first line on.
    const std::vector<std::pair<std::string, long>> head = {
        {"BITS 16", 0},
        {"ORG 100H", 0},
        {"", 0},
        {"PUSH CS", 0},
        {"POP DS", 0},
        {"JMP _ENTRY_", 0},
        {"", 0},
        {"", 0},
        {"", 0},
        {"_proc2_:", 0},
        {"PUSH DWORD 42", 7},
        {"POP DWORD [_loclabel0_]", 7},
        {"", 7},
        {"INC DWORD [_loclabel0_]", 8},
        {"RETN", 9},
        {"", 0},
        {"_ENTRY_:", 0},
        {"CALL _proc2_", 11},
        {"PUSH DWORD 1", 12},
        {"POP DWORD [_label0_]", 12},
        {"", 12},
        {"_repstart0_:", 13},
        {"PUSH DWORD [_label0_]", 14},
        {"PUSH DWORD 1", 14},
        {"CALL _add_", 14},
        {"POP DWORD [_label0_]", 14},
        {"", 14},
        {"PUSH DWORD [_label0_]", 15},
        {"PUSH DWORD 3", 15},
        {"", 15},
        {"POP EBX", 15},
        {"POP EAX", 15},
        {"CMP EAX,EBX", 15},
        {"JE _repend0_", 15},
        {"jmp _repstart0_", 15},
        {"_repend0_:", 15},
        {"", 16},
        {"", 16},
        {"INT 20H", 16},
    };
    // Makes the indexing in the loop valid, and being strictly greater it also ensures that some
    // lines are left for the second loop.
    ASSERT_GT(nas.size(), head.size());
    for (std::size_t i = 0; i < head.size(); ++i) {
        EXPECT_EQ(nas[i], head[i].first) << "NAS line " << i + 1;
        EXPECT_EQ(r.line_map[i], head[i].second) << "NAS line " << i + 1 << ": " << nas[i];
    }
    // The data section, the runtime library and the file's end belong to no line.
    for (std::size_t i = head.size(); i < nas.size(); ++i)
        EXPECT_EQ(r.line_map[i], tavo::NO_SOURCE_LINE) << "NAS line " << i + 1 << ": " << nas[i];
}

TEST(LineMap, LoopsAndConditionsKeepTheirJumpsOnTheirOwnLine)
{
    // Each construct starts on a line of its own, so a wrong entry shows which statement it was
    // taken from.
    const std::string source = lines({
        "PROGRAM p;",               // 1
        "VAR i: LONGINT;",          // 2
        "BEGIN",                    // 3
        "  FOR i = 1 TO 2 DO",      // 4
        "    IF i == 1 THEN",       // 5
        "      WRITELN(i)",         // 6 (no ;: the error is on line 7)
        "    ;",                    // 7
        "  WHILE i > 0 DO DEC(i);", // 8
        "END.",                     // 9
    });
    const tavo::Compilation r = tavo::compile(source, "P");
    const std::vector<std::string> nas = nas_lines(r.nas);
    ASSERT_EQ(r.line_map.size(), nas.size());
    // Gives the source line of the first output line with exactly this text, or -1 when there is
    // none, so a changed instruction fails its check and the map is not read past its end.
    auto line_of = [&](const std::string& text) {
        const auto at = std::find(nas.begin(), nas.end(), text);
        return at == nas.end() ? -1L : r.line_map[static_cast<std::size_t>(at - nas.begin())];
    };
    EXPECT_EQ(line_of("_forloop0_:"), 4);
    EXPECT_EQ(line_of("_forstart0_: INC DWORD [_label0_]"), 4);
    EXPECT_EQ(line_of("JMP _forloop0_"), 4);
    EXPECT_EQ(line_of("_forend0_:"), 4);
    EXPECT_EQ(line_of("JE _if0_"), 5);
    EXPECT_EQ(line_of("jmp _endif0_"), 5);
    EXPECT_EQ(line_of("_endif0_:"), 5);
    EXPECT_EQ(line_of("CALL _print_longint_"), 6);
    // WHILE uses the same label names as REPEAT, but here the end label shares the start's line,
    // because the condition stands at the top.
    EXPECT_EQ(line_of("_repstart0_:"), 8);
    EXPECT_EQ(line_of("DEC DWORD [_label0_]"), 8);
    EXPECT_EQ(line_of("_repend0_:"), 8);
    EXPECT_EQ(line_of("INT 20H"), 9);
}

TEST(Tokens, ClassesAndPlaces)
{
    // The program is incomplete and x is undeclared, but the token list must still cover the whole
    // text.
    const tavo::Compilation r = tavo::compile("PROGRAM p;\r\n  x = 'ab' + 12;", "T");
    ASSERT_EQ(r.tokens.size(), 9u);
    const std::vector<std::pair<tavo::TokenClass, tavo::Position>> expected = {
        {tavo::TokenClass::Keyword, {1, 1}},   {tavo::TokenClass::Name, {1, 9}},
        {tavo::TokenClass::Operator, {1, 10}}, {tavo::TokenClass::Name, {2, 3}},
        {tavo::TokenClass::Operator, {2, 5}},  {tavo::TokenClass::String, {2, 7}},
        {tavo::TokenClass::Operator, {2, 12}}, {tavo::TokenClass::Number, {2, 14}},
        {tavo::TokenClass::Operator, {2, 16}},
    };
    // A length counts the bytes in the source, so 'ab' has 4 with its quotes. It starts at column
    // 7 and ends at 10; after a space the + is at 12.
    const long lengths[] = {7, 1, 1, 1, 1, 4, 1, 2, 1};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(r.tokens[i].cls, expected[i].first) << i;
        EXPECT_EQ(r.tokens[i].start.line, expected[i].second.line) << i;
        EXPECT_EQ(r.tokens[i].start.column, expected[i].second.column) << i;
        EXPECT_EQ(r.tokens[i].length, lengths[i]) << i;
    }
}

} // namespace
