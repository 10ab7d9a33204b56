// tavo-run on sources that stop on a runtime error: where it says the
// program stopped (the GCC form on standard error, the line of
// --error-place), against places worked out by hand from the sources.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "subprocess.h"

namespace {

namespace ts = testing_support;

std::string dos_lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

const char kDivision[] = "division by zero, or a quotient too large for 32 bits";

class RuntimeError : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = ts::make_temp_dir("tavo-run-error-");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { ts::remove_tree(dir_); }

    ts::Outcome run_source(const std::string& source, std::vector<std::string> options, const std::string& input = "")
    {
        ts::write_file(dir_ + "/PROG.TVS", source);
        // The programs here are made to fail, and most get warnings for it
        // (a divisor never given a value, a loop of a constant condition),
        // which have tests of their own: off, so that standard error holds
        // what the program wrote and the runtime error.
        std::vector<std::string> argv{TAVO_RUN_BINARY, "-Wno-never-set", "-Wno-constant-condition", "-Wno-for-step",
                                      "-Wno-unused"};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back("PROG.TVS");
        std::string input_file;
        if (!input.empty()) {
            input_file = dir_ + ".input";
            ts::write_file(input_file, input);
        }
        ts::Outcome outcome = ts::run(argv, dir_, input_file);
        if (!input_file.empty())
            std::remove(input_file.c_str());
        return outcome;
    }

    std::string dir_;
};

// Standard error after its first line (the machine's own message, which
// names an offset).
std::string after_first_line(const std::string& text) { return text.substr(text.find('\n') + 1); }

TEST_F(RuntimeError, ADivisionIsShownAtItsOperatorAfterWhatTheProgramWrote)
{
    struct Case {
        const char* name;
        std::string source;
        std::string out, place; // the place: what follows "Divide overflow\n"
    } cases[] = {
        {"in the main program",
         dos_lines({"PROGRAM d;", "VAR a, b: INTEGER;", "BEGIN", "  a = 5;", "  WRITELN('before');",
                    "  WRITELN(a / b);", "END."}),
         "before\r\n",
         std::string("PROG.TVS:6:13: runtime error: ") + kDivision + "\n  WRITELN(a / b);\n            ^\n"},
        {"in a procedure, the remainder of a parenthesis",
         dos_lines({"PROGRAM d;", "VAR a, b, x: INTEGER;", "PROCEDURE p;", "BEGIN", "  x = a % (b - 2);", "END;",
                    "BEGIN", "  a = 7; b = 2;", "  p;", "END."}),
         "", std::string("PROG.TVS:5:9: runtime error: ") + kDivision + "\n  x = a % (b - 2);\n        ^\n"},
        {"the inner of two divisions",
         dos_lines(
             {"PROGRAM d;", "VAR a, b, c: INTEGER;", "BEGIN", "  a = 8; b = 4;", "  WRITE(a / (b / c));", "END."}),
         "", std::string("PROG.TVS:5:16: runtime error: ") + kDivision + "\n  WRITE(a / (b / c));\n               ^\n"},
        {"a statement across two lines: the operator's line",
         dos_lines({"PROGRAM d;", "VAR a, b, x: INTEGER;", "BEGIN", "  a = 7;", "  x = a +", "      a / b;", "END."}),
         "", std::string("PROG.TVS:6:9: runtime error: ") + kDivision + "\n      a / b;\n        ^\n"},
        {"a quotient too large, in a compound assignment",
         dos_lines(
             {"PROGRAM d;", "VAR x, m: INTEGER;", "BEGIN", "  x = -2147483647 - 1; m = -1;", "  x /= m;", "END."}),
         "", std::string("PROG.TVS:5:5: runtime error: ") + kDivision + "\n  x /= m;\n    ^\n"},
    };
    for (const Case& c : cases) {
        const ts::Outcome r = run_source(c.source, {});
        EXPECT_EQ(r.status, 4) << c.name;
        EXPECT_EQ(ts::visible(r.out), ts::visible(c.out)) << c.name;
        EXPECT_EQ(r.err, "Divide overflow\n" + c.place) << c.name;
    }
}

TEST_F(RuntimeError, ALimitNamesTheLineThatWasRunning)
{
    // The loop's condition and body on one line, so that it is the running
    // line wherever the limit stops the program; in the second one the
    // runtime library writes numbers most of the time, for the line that
    // called it.
    const std::string counting = dos_lines(
        {"PROGRAM l;", "VAR i: INTEGER;", "BEGIN", "  WRITELN('go');", "  WHILE 1 == 1 DO i = i + 1;", "END."});
    const std::string writing = dos_lines({"PROGRAM l;", "VAR i: INTEGER;", "BEGIN", "  WHILE 1 == 1 DO", "  BEGIN",
                                           "    WRITELN(i, i, i);", "  END;", "END."});
    struct Case {
        const char* name;
        const std::string& source;
        std::vector<std::string> options;
        std::string place;
    } cases[] = {
        {"the time limit",
         counting,
         {"--time-limit=0.3"},
         "PROG.TVS:5:3: runtime error: stopped after 0.3 s (the time limit) at line 5\n"
         "  WHILE 1 == 1 DO i = i + 1;\n  ^\n"},
        {"the instruction limit",
         counting,
         {"--max-instructions=20000"},
         "PROG.TVS:5:3: runtime error: stopped after 20000 instructions (the instruction limit) at line 5\n"
         "  WHILE 1 == 1 DO i = i + 1;\n  ^\n"},
        {"the time limit inside the runtime library",
         writing,
         {"--time-limit=0.2"},
         "PROG.TVS:6:5: runtime error: stopped after 0.2 s (the time limit) at line 6\n    WRITELN(i, i, i);\n    ^\n"},
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round) { // the limit stops the program somewhere else each time
            const ts::Outcome r = run_source(c.source, c.options);
            EXPECT_EQ(r.status, 6) << c.name;
            EXPECT_EQ(r.err.compare(0, 10, "tavo-run: "), 0) << c.name << ": " << r.err;
            EXPECT_EQ(after_first_line(r.err), c.place) << c.name;
        }
    }
}

TEST_F(RuntimeError, ErrorPlaceWritesThePlaceAsOneLineForAProgram)
{
    const std::string dividing = dos_lines({"PROGRAM d;", "VAR a, b: INTEGER;", "BEGIN", "  WRITELN(a % b);", "END."});
    ts::Outcome r = run_source(dividing, {"--error-place=place.txt"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(ts::read_file(dir_ + "/place.txt"), std::string("divide-overflow\t4\t13\t") + kDivision + "\n");

    const std::string looping = dos_lines({"PROGRAM l;", "BEGIN", "  REPEAT UNTIL 1 == 2;", "END."});
    r = run_source(looping, {"--error-place=place.txt", "--max-instructions=1000"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(ts::read_file(dir_ + "/place.txt"),
              "instruction-limit\t3\t0\tstopped after 1000 instructions (the instruction limit) at line 3\n");

    // A program that ends well leaves the file empty.
    r = run_source(dos_lines({"PROGRAM ok;", "BEGIN", "  WRITE('ok');", "END."}), {"--error-place=place.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(ts::file_exists(dir_ + "/place.txt"));
    EXPECT_EQ(ts::read_file(dir_ + "/place.txt"), "");

    // Only a run from source has a place, and the source is never written over.
    r = run_source(dividing, {"--error-place=PROG.TVS"});
    EXPECT_EQ(ts::read_file(dir_ + "/PROG.TVS"), dividing);
    EXPECT_EQ(r.status, 4);
    ts::write_file(dir_ + "/PROG.COM", std::string("\xCD\x20", 2));
    r = ts::run({TAVO_RUN_BINARY, "--error-place=place.txt", "PROG.COM"}, dir_);
    EXPECT_EQ(r.status, 2);
    r = run_source(dividing, {"--error-place=place.txt", "--check"});
    EXPECT_EQ(r.status, 2);
}

} // namespace
