// tavo-run --trace: trace tables of small programs, written by hand from
// the language's rules (a statement's code belongs to its first line, a
// loop's jump back to its FOR or WHILE line, the UNTIL condition to the
// UNTIL line, a procedure's RETN to its END line, the program's end to the
// final END; FOR steps its variable before the body; runtime routines run
// for the line that called them).

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "subprocess.h"
#include "trace_programs.h"

using namespace testing_support;
using namespace trace_programs;

namespace {

// The columns written when --trace-columns is not given. Cases that ask for another column pass
// their own header to table().
const char kHeader[] = "step\tline\tsource\tchanges";

// One expected line of the trace. A null stack leaves the column out, whereas an empty string
// writes the tab with nothing after it, as for a step outside any procedure.
struct Row {
    int step;
    int line;
    const char* source;
    const char* changes;
    const char* stack = nullptr; // with --trace-columns=stack
};

// Builds the whole expected file, so the tests compare complete texts and an extra or missing row
// fails too. last_line is for the "#" note that ends a trace cut short by a limit or a runtime
// error.
std::string table(const std::vector<Row>& rows, const char* header = kHeader, const char* last_line = nullptr)
{
    std::string text = std::string(header) + "\n";
    for (const Row& r : rows) {
        text += std::to_string(r.step) + "\t" + std::to_string(r.line) + "\t" + r.source + "\t" + r.changes;
        if (r.stack != nullptr)
            text += std::string("\t") + r.stack;
        text += "\n";
    }
    if (last_line != nullptr)
        text += std::string(last_line) + "\n";
    return text;
}

// What one run leaves behind. The files are copied into strings because run_traced deletes the
// folder before it returns.
struct Traced {
    Outcome outcome;
    std::string table;
    std::string source; // PROG.TVS after the run
};

// Runs `tavo-run [options] --trace=trace.tsv PROG.TVS` with `input`.
Traced run_traced(const std::string& source, const std::vector<std::string>& options, const std::string& input = "")
{
    const std::string dir = make_temp_dir("tavo-trace-");
    write_file(dir + "/PROG.TVS", source);
    std::string input_file;
    if (!input.empty()) {
        // The input lies beside the folder, not in it, so remove_tree does not take it along and
        // it is removed separately below. Without input the name stays empty.
        input_file = dir + ".in";
        write_file(input_file, input);
    }
    // The program's name comes last, after the options. It and trace.tsv are relative names,
    // resolved in the folder the run is given.
    std::vector<std::string> argv = {TAVO_RUN_BINARY};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("PROG.TVS");
    Traced t;
    t.outcome = run(argv, dir, input_file);
    t.table = read_file(dir + "/trace.tsv");
    t.source = read_file(dir + "/PROG.TVS");
    remove_tree(dir);
    if (!input_file.empty())
        std::remove(input_file.c_str());
    return t;
}

// ------------------------------------------------------------ the programs

const std::string straight = dos_lines({
    "PROGRAM s;",            // 1
    "VAR a, b, c: LONGINT;", // 2
    "BEGIN",                 // 3
    "  a = 5;",              // 4
    "  b = a * 2;",          // 5
    "  c = b - a;",          // 6
    "  a = 5;",              // 7 written, not changed
    "  c = 7; b = 0;",       // 8 shown in declaration order
    "\tc\t=\t-1;   ",        // 9 tabs in the source column become blanks
    "END.",                  // 10
});

const std::string downto_loop = dos_lines({
    "PROGRAM d;",              // 1
    "VAR i, n: LONGINT;",      // 2
    "BEGIN",                   // 3
    "  FOR i = 3 DOWNTO 2 DO", // 4
    "    n += i;",             // 5
    "END.",                    // 6
});

const std::string while_loop = dos_lines({
    "PROGRAM w;",         // 1
    "VAR n, c: LONGINT;", // 2
    "BEGIN",              // 3
    "  n = 3;",           // 4
    "  WHILE n > 1 DO",   // 5
    "  BEGIN",            // 6
    "    n -= 1;",        // 7
    "    c += 1;",        // 8
    "  END;",             // 9
    "  WRITELN(c);",      // 10
    "END.",               // 11
});

const std::string repeat_loop = dos_lines({
    "PROGRAM r;",      // 1
    "VAR n: LONGINT;", // 2
    "BEGIN",           // 3
    "  REPEAT",        // 4 only a label: no code, no row
    "    n += 2;",     // 5
    "  UNTIL n >= 4;", // 6
    "END.",            // 7
});

// n = 2 gives three activations of down. The first adds 2 to r and the second adds 1, so r is 3.
// The third finds n = 0 and goes straight to its END. The stack column names each open call with
// the line it was made from, outermost first: "down@14 down@9 down@9" at the deepest point.
const std::string recursion = dos_lines({
    "PROGRAM f;",         // 1
    "VAR n, r: LONGINT;", // 2
    "PROCEDURE down;",    // 3
    "BEGIN",              // 4
    "  IF n > 0 THEN",    // 5
    "  BEGIN",            // 6
    "    r += n;",        // 7
    "    n -= 1;",        // 8
    "    down;",          // 9
    "  END;",             // 10
    "END;",               // 11
    "BEGIN",              // 12
    "  n = 2;",           // 13
    "  down;",            // 14
    "  WRITELN(r);",      // 15
    "END.",               // 16
});

const std::string declared_late = dos_lines({
    "PROGRAM o;",      // 1
    "VAR b: LONGINT;", // 2
    "PROCEDURE p;",    // 3
    "VAR l: LONGINT;", // 4
    "BEGIN",           // 5
    "  l = 1;",        // 6
    "END;",            // 7
    "VAR a: LONGINT;", // 8
    "BEGIN",           // 9
    "  a = 1; b = 2;", // 10
    "  p;",            // 11
    "END.",            // 12
});

const std::string divide_by_zero = dos_lines({
    "PROGRAM z;",         // 1
    "VAR a, b: LONGINT;", // 2
    "BEGIN",              // 3
    "  a = 7;",           // 4
    "  b = a / b;",       // 5
    "  a = 0;",           // 6
    "END.",               // 7
});

// The worked example: FOR steps i before its body, so the body sees 2, 3, 4.
const std::vector<Row> for_rows = {
    {1, 4, "FOR i = 1 TO 3 DO", "i=2"}, {2, 5, "s += i;", "s=2"},           {3, 4, "FOR i = 1 TO 3 DO", "i=3"},
    {4, 5, "s += i;", "s=5"},           {5, 4, "FOR i = 1 TO 3 DO", "i=4"}, {6, 5, "s += i;", "s=9"},
    {7, 4, "FOR i = 1 TO 3 DO", ""},    {8, 6, "WRITELN(s);", ""},          {9, 7, "END.", ""},
};

// One program with its options and the exact trace file it must give. source is a reference, so it
// must name a string that outlives the table, as the namespace-level programs do; a temporary
// would leave it dangling. An empty input means that no input file is made.
struct Case {
    const char* name;
    const std::string& source;
    std::vector<std::string> options;
    std::string expected;
    std::string input = "";
    int status = 0;
};

const std::vector<Case>& cases()
{
    // Built on the first call rather than at namespace level, so the programs and for_rows of this
    // file are initialized before they are used here. The options leave step numbers alone:
    // --break=5 keeps steps 2, 4 and 6 of the FOR program under their own numbers. The limit
    // counts rows written, not steps: with --break=4 and a limit of 2, steps 1 and 3 are kept, and
    // the note follows because step 5 would be a third row. A limit of 9 for exactly 9 rows gives
    // no note.
    static const std::vector<Case> all = {
        {"straight-line assignments",
         straight,
         {},
         table({
             {1, 4, "a = 5;", "a=5"},
             {2, 5, "b = a * 2;", "b=10"},
             {3, 6, "c = b - a;", "c=5"},
             {4, 7, "a = 5;", ""},
             {5, 8, "c = 7; b = 0;", "b=0 c=7"},
             {6, 9, "c = -1;", "c=-1"},
             {7, 10, "END.", ""},
         })},
        {"FOR TO", for_loop, {}, table(for_rows)},
        {"FOR DOWNTO",
         downto_loop,
         {},
         table({
             {1, 4, "FOR i = 3 DOWNTO 2 DO", "i=2"},
             {2, 5, "n += i;", "n=2"},
             {3, 4, "FOR i = 3 DOWNTO 2 DO", "i=1"},
             {4, 5, "n += i;", "n=3"},
             {5, 4, "FOR i = 3 DOWNTO 2 DO", ""},
             {6, 6, "END.", ""},
         })},
        {"WHILE",
         while_loop,
         {},
         table({
             {1, 4, "n = 3;", "n=3"},
             {2, 5, "WHILE n > 1 DO", ""},
             {3, 7, "n -= 1;", "n=2"},
             {4, 8, "c += 1;", "c=1"},
             {5, 5, "WHILE n > 1 DO", ""},
             {6, 7, "n -= 1;", "n=1"},
             {7, 8, "c += 1;", "c=2"},
             {8, 5, "WHILE n > 1 DO", ""},
             {9, 10, "WRITELN(c);", ""},
             {10, 11, "END.", ""},
         })},
        {"REPEAT",
         repeat_loop,
         {},
         table({
             {1, 5, "n += 2;", "n=2"},
             {2, 6, "UNTIL n >= 4;", ""},
             {3, 5, "n += 2;", "n=4"},
             {4, 6, "UNTIL n >= 4;", ""},
             {5, 7, "END.", ""},
         })},
        {"a procedure with a local, called twice",
         procedure_twice,
         {"--trace-columns=stack"},
         table(
             {
                 {1, 10, "add3;", "", ""},
                 {2, 6, "k += 3;", "add3.k=3", "add3@10"},
                 {3, 7, "total += k;", "total=3", "add3@10"},
                 {4, 8, "END;", "", "add3@10"},
                 {5, 11, "add3;", "", ""},
                 {6, 6, "k += 3;", "add3.k=6", "add3@11"},
                 {7, 7, "total += k;", "total=9", "add3@11"},
                 {8, 8, "END;", "", "add3@11"},
                 {9, 12, "WRITELN(total);", "", ""},
                 {10, 13, "END.", "", ""},
             },
             "step\tline\tsource\tchanges\tstack")},
        // The return from a call lands on the IF's jump past its ELSE part.
        {"recursion",
         recursion,
         {"--trace-columns=stack"},
         table(
             {
                 {1, 13, "n = 2;", "n=2", ""},
                 {2, 14, "down;", "", ""},
                 {3, 5, "IF n > 0 THEN", "", "down@14"},
                 {4, 7, "r += n;", "r=2", "down@14"},
                 {5, 8, "n -= 1;", "n=1", "down@14"},
                 {6, 9, "down;", "", "down@14"},
                 {7, 5, "IF n > 0 THEN", "", "down@14 down@9"},
                 {8, 7, "r += n;", "r=3", "down@14 down@9"},
                 {9, 8, "n -= 1;", "n=0", "down@14 down@9"},
                 {10, 9, "down;", "", "down@14 down@9"},
                 {11, 5, "IF n > 0 THEN", "", "down@14 down@9 down@9"},
                 {12, 11, "END;", "", "down@14 down@9 down@9"},
                 {13, 5, "IF n > 0 THEN", "", "down@14 down@9"},
                 {14, 11, "END;", "", "down@14 down@9"},
                 {15, 5, "IF n > 0 THEN", "", "down@14"},
                 {16, 11, "END;", "", "down@14"},
                 {17, 15, "WRITELN(r);", "", ""},
                 {18, 16, "END.", "", ""},
             },
             "step\tline\tsource\tchanges\tstack")},
        {"declaration order across sections",
         declared_late,
         {},
         table({
             {1, 10, "a = 1; b = 2;", "b=2 a=1"},
             {2, 11, "p;", ""},
             {3, 6, "l = 1;", "p.l=1"},
             {4, 7, "END;", ""},
             {5, 12, "END.", ""},
         })},
        {"READLN with given input",
         reading,
         {},
         table({
             {1, 4, "READLN(x);", "x=12"},
             {2, 5, "READLN(y);", "y=30"},
             {3, 6, "WRITELN(x + y);", ""},
             {4, 7, "END.", ""},
         }),
         "12\r\n30\r\n"},
        {"the step that divides by zero",
         divide_by_zero,
         {},
         table(
             {
                 {1, 4, "a = 7;", "a=7"},
                 {2, 5, "b = a / b;", ""},
             },
             kHeader, "# PROG.TVS:5:9: runtime error: division by zero, or a quotient too large for 32 bits"),
         "",
         4},
        {"trace limit",
         for_loop,
         {"--trace-limit=4"},
         table({for_rows[0], for_rows[1], for_rows[2], for_rows[3]}, kHeader,
               "# trace limit of 4 rows reached: the run went on without tracing")},
        {"trace limit not passed", for_loop, {"--trace-limit=9"}, table(for_rows)},
        {"break on the body", for_loop, {"--break=5"}, table({for_rows[1], for_rows[3], for_rows[5]})},
        {"breaks on two lines",
         for_loop,
         {"--break=7", "--break=5"},
         table({for_rows[1], for_rows[3], for_rows[5], for_rows[8]})},
        {"break on a line without code", for_loop, {"--break=3"}, table({})},
        {"break and limit",
         for_loop,
         {"--break=4", "--trace-limit=2"},
         table({for_rows[0], for_rows[2]}, kHeader,
               "# trace limit of 2 rows reached: the run went on without tracing")},
    };
    // The local k of the procedure called twice keeps its value between calls: it is 3 after the
    // first and 6 after the second, so total ends at 3 + 6 = 9. In the recursion, r and n are
    // globals, and their changes therefore carry no procedure name.
    return all;
}

TEST(TraceTable, HandWrittenTables)
{
    for (const Case& c : cases()) {
        // The trace file's name has to be trace.tsv, since that is the one run_traced reads back.
        std::vector<std::string> options = {"--trace=trace.tsv"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        const Traced t = run_traced(c.source, options, c.input);
        EXPECT_EQ(t.outcome.status, c.status) << c.name << "\n" << t.outcome.err;
        EXPECT_EQ(t.table, c.expected) << c.name;
    }
}

// The program's output and status are those of the untraced run.
TEST(TraceTable, OutputUnchanged)
{
    // The cases' own options are left out, so the traced run here has no limit, break or extra
    // column. The case that divides by zero takes part too: its status 4 must be the same with and
    // without a trace.
    for (const Case& c : cases()) {
        const Traced plain = run_traced(c.source, {}, c.input);
        const Traced traced = run_traced(c.source, {"--trace=trace.tsv"}, c.input);
        EXPECT_EQ(traced.outcome.out, plain.outcome.out) << c.name;
        EXPECT_EQ(traced.outcome.status, plain.outcome.status) << c.name;
        // Without --trace there must be no trace.tsv with anything in it.
        EXPECT_TRUE(plain.table.empty()) << c.name;
    }
    // Equal outputs would also be found if both runs printed nothing, so one result is looked for
    // by value: 12 + 30 = 42.
    const Traced sum = run_traced(reading, {"--trace=trace.tsv"}, "12\r\n30\r\n");
    EXPECT_NE(sum.outcome.out.find("42"), std::string::npos) << sum.outcome.out;
}

// After the warnings on the source: here the FOR, whose body sees i = 2 to 4.
TEST(TraceTable, StandardErrorByDefault)
{
    // --trace without a file name sends the table to standard error, behind the compiler's
    // messages. The program's own output stays alone on standard output: 2 + 3 + 4 = 9.
    const Traced t = run_traced(for_loop, {"--trace"});
    EXPECT_EQ(t.outcome.status, 0) << t.outcome.err;
    EXPECT_EQ(t.outcome.err,
              "PROG.TVS:4:7: warning: FOR steps i before the body: the body runs 3 times, with i = 2 to "
              "4 [W1]\n  FOR i = 1 TO 3 DO\n      ^\nPROG.TVS:4:7: note: TAVO's FOR steps i before every "
              "pass, the first one included: for i = 1 to 3 in the body write FOR i = 0 TO 2\n" +
                  table(for_rows));
    EXPECT_EQ(t.outcome.out, "9\r\n");
}

TEST(TraceTable, OutputColumnCountsTheProgramsBytes)
{
    // WRITELN(s) writes "9", CR and LF during step 8.
    const Traced t = run_traced(for_loop, {"--trace=trace.tsv", "--trace-columns=output"});
    // The rows are put together by hand, since table() has no place for this column. The 3 bytes
    // written in step 8 are first counted in the row of step 9, and row 8 still has 0.
    std::string expected = "step\tline\tsource\tchanges\toutput\n";
    for (const Row& r : for_rows)
        expected += std::to_string(r.step) + "\t" + std::to_string(r.line) + "\t" + r.source + "\t" + r.changes + "\t" +
                    (r.step == 9 ? "3" : "0") + "\n";
    EXPECT_EQ(t.table, expected);
}

TEST(TraceTable, MistakesOnTheCommandLine)
{
    // A command line that must be refused, with a piece of the message expected on standard error.
    // A piece is enough, so the rest of the wording can change without touching the table.
    struct Bad {
        std::vector<std::string> options;
        const char* message;
    };
    // The first two rows use an option that needs --trace without giving it. The last one names
    // the source as ./PROG.TVS, so comparing the two names as plain text would not notice that
    // they are the same file.
    const std::vector<Bad> bad = {
        {{"--break=5"}, "--trace"},
        {{"--trace-limit=5"}, "--trace"},
        {{"--trace", "--break=0"}, "--break needs a source line number"},
        {{"--trace", "--break=x"}, "--break needs a source line number"},
        {{"--trace", "--trace-limit=-1"}, "--trace-limit needs a number"},
        {{"--trace", "--trace-columns=heap"}, "--trace-columns takes"},
        {{"--trace="}, "--trace=FILE needs a file name"},
        {{"--trace", "--check"}, "does not go with --build or --check"},
        {{"--trace=no/such/folder/t.tsv"}, "cannot write the trace to 'no/such/folder/t.tsv'"},
        {{"--trace=./PROG.TVS"}, "would overwrite the program's source"},
    };
    for (const Bad& b : bad) {
        // run_traced reads PROG.TVS again after the run. That makes the check of the source below
        // meaningful: a trace written over it would show up as a changed text.
        const Traced t = run_traced(for_loop, b.options);
        EXPECT_NE(t.outcome.status, 0) << b.message;
        EXPECT_NE(t.outcome.err.find(b.message), std::string::npos) << t.outcome.err;
        EXPECT_TRUE(t.outcome.out.empty()) << b.message << ": nothing runs";
        EXPECT_EQ(t.source, for_loop) << b.message << ": the source is kept";
    }
}

// On a terminal the program's screen is drawn while it runs (in the
// terminal's alternate screen): the table, on the same terminal, follows
// the run.
TEST(TraceTable, OnATerminalTheTableFollowsTheRun)
{
    const std::string dir = make_temp_dir("tavo-trace-pty-");
    write_file(dir + "/PROG.TVS", for_loop);
    int master = -1, slave = -1;
    // 25 rows of 80 columns; the two zeros are the size in pixels, which is left unset.
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const pid_t pid = fork();
    // The child leaves through _exit when it cannot start the program, so it neither flushes stdio
    // buffers copied from the test process nor runs its exit handlers. The codes 126 and 127 then
    // reach the status check below and fail it.
    if (pid == 0) {
        const int null = open("/dev/null", O_RDONLY);
        if (null < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        // Standard input is the null device, so a read would meet the end of the file instead of
        // waiting for the tester's keyboard. Output and errors both go to the terminal, which puts
        // the screen and the table into one stream whose order can be checked.
        dup2(null, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        execl(TAVO_RUN_BINARY, TAVO_RUN_BINARY, "--trace", "PROG.TVS", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must give up its copy of the slave side. While any copy is open the master
    // reports no end, and the loop below would go on until its timeout after the program has
    // finished.
    close(slave);
    std::string seen;
    char buffer[4096];
    // The output is read while the program runs, before waitpid. A terminal buffers a limited
    // amount, so a program that fills it would block on writing while the parent waited for it to
    // end.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Ten seconds without output, or an error from poll, end the reading.
        if (poll(&p, 1, 10000) <= 0)
            break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        // On Linux, reading the master after the last slave is closed fails with EIO rather than
        // returning 0, so a negative count is a normal end here.
        if (n <= 0)
            break; // the terminal closes with the program
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    // With -1 kept, as after a failing waitpid, WIFEXITED is false and the check below fails.
    int status = -1;
    waitpid(pid, &status, 0);
    close(master);
    remove_tree(dir);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const std::size_t left_screen = seen.rfind("\x1b[?1049l"); // the terminal's own screen is back
    // The program writes LF, and the terminal's output processing turns it into CR LF, so the
    // header and the rows are looked for with CR LF.
    const std::size_t header = seen.find("step\tline\tsource\tchanges\r\n");
    // Both positions must be real before they are compared: npos is the largest value of its type,
    // so a missing header would otherwise count as coming after the screen. Taking the last switch
    // back and the first header means that no screen drawing lies behind the table's start.
    ASSERT_NE(left_screen, std::string::npos) << seen;
    ASSERT_NE(header, std::string::npos) << seen;
    EXPECT_GT(header, left_screen);
    std::string rows;
    for (const Row& r : for_rows)
        rows += std::to_string(r.step) + "\t" + std::to_string(r.line) + "\t" + r.source + "\t" + r.changes + "\r\n";
    // The comparison runs to the end of what was seen, so nothing may follow the table on the
    // terminal.
    EXPECT_EQ(seen.substr(header + std::string("step\tline\tsource\tchanges\r\n").size()), rows);
}

// --trace-instructions: a row before each instruction, the runtime
// library's included. The offsets and registers are worked out from the
// instructions' encodings: the prologue PUSH CS (1 byte), POP DS (1), JMP
// short (2); PUSH DWORD imm8 (3), POP DWORD [m] and PUSH DWORD [m] (5),
// CALL (3), INT 20H (2), then the two cells and _add_ at 131h: POP CX (1),
// POP EBX and POP EAX (2), ADD EAX,EBX (3), PUSH EAX (2), PUSH CX (1), RETN.
// The NAS lines are found in the program's NAS text.
TEST(TraceTable, InstructionsWithRegistersAndTheStack)
{
    const std::string adding = dos_lines(
        {"PROGRAM adding;", "VAR x, y: LONGINT;", "BEGIN", "  x = 5;", "  y = x + 2;", "  WRITELN(y);", "END."});
    const std::string dir = make_temp_dir("tavo-trace-instructions-");
    write_file(dir + "/PROG.TVS", adding);
    // Two runs in the same folder: the first records the instructions, the second writes PROG.NAS,
    // whose line numbers the nas column refers to. All files are read before the folder goes.
    const Outcome o =
        run({TAVO_RUN_BINARY, "--trace=trace.tsv", "--trace-instructions=instructions.tsv", "PROG.TVS"}, dir);
    const Outcome nas = run({TAVO_RUN_BINARY, "--build", "PROG.TVS"}, dir);
    const std::string rows = read_file(dir + "/instructions.tsv");
    const std::string text = read_file(dir + "/PROG.NAS");
    remove_tree(dir);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "7\r\n");
    // The NAS line of the first line `text` after `after`.
    auto nas_line = [&](const std::string& instruction, const std::string& after) {
        // The search begins at a label because the same instruction may stand in several places.
        // The line ends on both sides make it match a whole line, so "PUSH DWORD 2" cannot be
        // found inside a longer number.
        const std::size_t at = text.find("\r\n" + instruction + "\r\n", text.find(after));
        return std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at) + 2, '\n') + 1);
    };
    const std::string main = "_ENTRY_:", add = "_add_:";
    // One row of the record, showing the state before its instruction runs. Registers are
    // hexadecimal without leading zeros. stack lists the 16-bit words from SP up to the one at
    // FFFC, so FFF8 gives three words and FFFC one.
    struct Expected {
        const char* step;
        const char* line;
        std::string nas;
        const char* ip;
        const char* eax;
        const char* ebx;
        const char* ecx;
        const char* esp;
        const char* stack;
        const char* changes;
    };
    const std::vector<Expected> expected = {
        {"0", "0", nas_line("PUSH CS", "ORG"), "0100", "0", "0", "0", "FFFC", "0000", ""},
        {"0", "0", nas_line("POP DS", "ORG"), "0101", "0", "0", "0", "FFFA", "1000 0000", ""},
        {"0", "0", nas_line("JMP _ENTRY_", "ORG"), "0102", "0", "0", "0", "FFFC", "0000", ""},
        {"1", "4", nas_line("PUSH DWORD 5", main), "0104", "0", "0", "0", "FFFC", "0000", ""},
        {"1", "4", nas_line("POP DWORD [_label0_]", main), "0107", "0", "0", "0", "FFF8", "0005 0000 0000", ""},
        {"2", "5", nas_line("PUSH DWORD [_label0_]", main), "010C", "0", "0", "0", "FFFC", "0000", "x=5"},
        {"2", "5", nas_line("PUSH DWORD 2", main), "0111", "0", "0", "0", "FFF8", "0005 0000 0000", ""},
        {"2", "5", nas_line("CALL _add_", main), "0114", "0", "0", "0", "FFF4", "0002 0000 0005 0000 0000", ""},
        {"2", "5", nas_line("POP CX", add), "0131", "0", "0", "0", "FFF2", "0117 0002 0000 0005 0000 0000", ""},
        {"2", "5", nas_line("POP EBX", add), "0132", "0", "0", "117", "FFF4", "0002 0000 0005 0000 0000", ""},
        {"2", "5", nas_line("POP EAX", add), "0134", "0", "2", "117", "FFF8", "0005 0000 0000", ""},
        {"2", "5", nas_line("ADD EAX,EBX", add), "0136", "5", "2", "117", "FFFC", "0000", ""},
        {"2", "5", nas_line("PUSH EAX", add), "0139", "7", "2", "117", "FFFC", "0000", ""},
        {"2", "5", nas_line("PUSH CX", add), "013B", "7", "2", "117", "FFF8", "0007 0000 0000", ""},
        {"2", "5", nas_line("RETN", add), "013C", "7", "2", "117", "FFF6", "0117 0007 0000 0000", ""},
        {"2", "5", nas_line("POP DWORD [_label1_]", main), "0117", "7", "2", "117", "FFF8", "0007 0000 0000", ""},
        {"3", "6", nas_line("PUSH DWORD [_label1_]", main), "011C", "7", "2", "117", "FFFC", "0000", "y=7"},
    };
    // Pads to the eight digits of a 32-bit register. The value may have at most eight characters,
    // as the unsigned subtraction would wrap round for a longer one.
    auto hex8 = [](const char* value) { return std::string(8 - std::strlen(value), '0') + value; };
    std::string want = "row\tstep\tline\tnas\tip\teax\tebx\tecx\tedx\tesi\tedi\tebp\tesp\tflags\tstack\tchanges\n";
    // EDX, ESI, EDI and EBP are not touched by these instructions and stay 0. The flags stay 0202
    // as well: the one ADD gives 7, which is neither zero nor negative, has no carry, and has an
    // odd number of one bits, so the parity flag stays clear.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        want += std::to_string(i + 1) + "\t" + e.step + "\t" + e.line + "\t" + e.nas + "\t" + e.ip + "\t" +
                hex8(e.eax) + "\t" + hex8(e.ebx) + "\t" + hex8(e.ecx) + "\t00000000\t00000000\t00000000\t00000000\t" +
                hex8(e.esp) + "\t0202\t" + e.stack + "\t" + e.changes + "\n";
    }
    ASSERT_EQ(nas.status, 0) << nas.err;
    EXPECT_EQ(rows.substr(0, want.size()), want);
    // Every row but the last is a whole line; the record ends with INT 20H.
    EXPECT_EQ(rows.back(), '\n');
}

TEST(TraceTable, TheRecordOfInstructionsStopsAtItsLimit)
{
    const std::string dir = make_temp_dir("tavo-trace-instruction-limit-");
    write_file(dir + "/PROG.TVS", for_loop);
    const Outcome o = run(
        {TAVO_RUN_BINARY, "--trace=trace.tsv", "--trace-instructions=i.tsv", "--trace-instruction-limit=3", "PROG.TVS"},
        dir);
    const std::string rows = read_file(dir + "/i.tsv"), trace = read_file(dir + "/trace.tsv");
    remove_tree(dir);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "9\r\n"); // the run goes on, and so does the trace of lines
    EXPECT_EQ(trace, table(for_rows));
    // The header, the prologue's three instructions, the note.
    std::vector<std::string> lines;
    // Splits the record at its LFs. A last line without an LF is still taken whole, and an LF at
    // the very end adds no empty line, so the count below is exact.
    for (std::size_t start = 0; start < rows.size();) {
        const std::size_t end = rows.find('\n', start);
        lines.push_back(rows.substr(start, end - start));
        start = end == std::string::npos ? rows.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << rows;
    EXPECT_EQ(lines[3].substr(0, 2), "3\t");
    EXPECT_EQ(lines[4], "# instruction limit of 3 rows reached: the run went on without the record");

    // The record of instructions is an addition to the trace of lines and is refused without
    // --trace. The two runs after it give --trace, so their messages must come from the faulty
    // value itself.
    const Traced plain = run_traced(for_loop, {"--trace-instructions=i.tsv"});
    EXPECT_EQ(plain.outcome.status, 2);
    EXPECT_NE(plain.outcome.err.find("--trace"), std::string::npos) << plain.outcome.err;
    const Traced empty = run_traced(for_loop, {"--trace", "--trace-instructions="});
    EXPECT_NE(empty.outcome.err.find("--trace-instructions needs a file name"), std::string::npos) << empty.outcome.err;
    const Traced wrong = run_traced(for_loop, {"--trace", "--trace-instructions=i.tsv", "--trace-instruction-limit=x"});
    EXPECT_NE(wrong.outcome.err.find("--trace-instruction-limit needs a number"), std::string::npos)
        << wrong.outcome.err;
}

// A COM image is bare machine code with no source lines to assign steps to, so asking for a trace
// of one ends with status 2 and a message.
TEST(TraceTable, ComImageCannotBeTraced)
{
    const std::string dir = make_temp_dir("tavo-trace-com-");
    write_file(dir + "/PROG.COM", std::string("\xCD\x20", 2));
    const Outcome o = run({TAVO_RUN_BINARY, "--trace", "PROG.COM"}, dir);
    remove_tree(dir);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--trace needs the program's source"), std::string::npos) << o.err;
}

} // namespace
