// tavo-run on a TAVO source: the messages in GCC's form (place, source line,
// caret, names in quotes, colour), the habit notes, lone LFs, finding the
// source, --build and --check, nasm in its private folder (missing, failing,
// interrupted) and the program's exit status. Every run gets its own
// TMPDIR, which must be empty again afterwards, and the source's folder
// must hold nothing new unless --build asked for it.

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "library/hints.h"
#include "student_programs.h"
#include "subprocess.h"

namespace {

namespace ts = testing_support;

// Holds the text after "note: " and has no line end, so each message that uses it must supply the
// place, the word "note:" and the newline around it.
const std::string kElseNote = "in TAVO the statement before ELSE keeps its `;`: `IF x == 0 THEN x = 1; ELSE x = 2;` "
                              "(without it the ELSE is taken for the `;` and the statement after it always runs)";
// Unlike kElseNote this carries its own "note: " and newline; a caller puts only the place in
// front. kLfWarning below is built from it, so it has to stay defined first: constants in one
// source file are initialised in the order they are written.
const std::string kLineEndNote =
    "note: convert the file with unix2dos (Debian package dos2unix) or let the editor write DOS line ends (Vim: ':set "
    "fileformat=dos'; VS Code: 'CRLF' in the status bar)\n";
// The whole of standard error for a file in which each line ends with a lone LF. The warning
// stands at 1:1 and underlines the full first line, here the ten characters of `PROGRAM p;`, so a
// test using it must begin its source with exactly that line.
const std::string kLfWarning = "PROG.TVS:1:1: warning: the lines end with LF alone, and tavo reads only CR LF line "
                               "ends: it would report every LF as E103 (here each LF was taken as CR LF) [W6]\n"
                               "PROGRAM p;\n^~~~~~~~~~\nPROG.TVS:1:1: " +
                               kLineEndNote;
const std::string kNoNasm = "tavo-run: nasm, which assembles the program, is not installed (or not on PATH): install "
                            "the Debian package nasm (apt-get install nasm)\n";
const std::string kHello = "PROGRAM hello;\r\nBEGIN WRITELN('hi'); END.\r\n";
// The name declared is `count` and the name used is `cnt`, which makes the program fail with one
// error on its second line. Both messages below depend on this exact layout.
const std::string kUndefined = "PROGRAM p; VAR count: INTEGER;\r\nBEGIN WRITELN(cnt); END.\r\n";
// Column 15 is the `c` of `cnt`: `BEGIN ` takes 6 columns and `WRITELN(` 8 more, hence 14 spaces
// before the caret. The text begins with the file name, so a test can put a folder in front of it,
// as in "sub/" + kUndefinedMessage.
const std::string kUndefinedMessage =
    "PROG.TVS:2:15: error: Symbol not defined: 'cnt' [E266]\nBEGIN WRITELN(cnt); END.\n" + std::string(14, ' ') +
    "^~~\n";
// The same message as kUndefinedMessage once the escape sequences are taken out: bold for the
// place and the quoted name, bold red for "error:", bold green for the caret line. Each start and
// each reset is followed by the erase-to-end-of-line sequence, as GCC does it. A change to one
// constant needs the same change in the other.
const std::string kColouredMessage =
    "\33[01m\33[KPROG.TVS:2:15:\33[m\33[K \33[01;31m\33[Kerror:\33[m\33[K Symbol not defined: "
    "\33[01m\33[K'cnt'\33[m\33[K [E266]\nBEGIN WRITELN(cnt); END.\n" +
    std::string(14, ' ') + "\33[01;32m\33[K^~~\33[m\33[K\n";

std::string spaces(std::size_t n) { return std::string(n, ' '); }

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// Lists the names directly inside a folder, hidden ones included, without going into sub-folders.
// A folder that cannot be opened gives an empty list, the same result as an empty folder.
std::vector<std::string> entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, and the tests compare the result with fixed lists, so the names
    // are sorted by byte value: capitals come before small letters.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test two fresh folders: dir_ holds the source and is the working folder of the
// program, scratch_ is handed over as TMPDIR. A test normally fills dir_ with put(), runs
// tavo_run() and then compares status, output and entries(dir_).
class FrontEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        // NASM_BINARY is a string set by the build and may be empty. A fatal failure in SetUp
        // makes GoogleTest skip the test body, so the tests do not go on to fail one by one for
        // want of nasm.
        ASSERT_FALSE(std::string(NASM_BINARY).empty()) << "nasm is needed: apt-get install nasm";
        dir_ = ts::make_temp_dir("tavo-frontend-");
        scratch_ = ts::make_temp_dir("tavo-frontend-tmp-");
        ASSERT_FALSE(dir_.empty() || scratch_.empty());
    }
    void TearDown() override
    {
        ts::remove_tree(dir_);
        ts::remove_tree(scratch_);
        // The input file lies beside dir_, not in it, so removing the tree does not take it along.
        // Most tests create none, and the failure of std::remove in that case is ignored.
        std::remove((dir_ + ".input").c_str());
    }

    // Writes one file below dir_. For a name with a slash, such as "sub/HELLO.TVS", it first makes
    // the folder "sub"; that mkdir makes a single level and its failure is ignored, so a second
    // file in the same folder works too.
    void put(const std::string& name, const std::string& bytes)
    {
        const std::size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            mkdir((dir_ + "/" + name.substr(0, slash)).c_str(), 0755);
        ts::write_file(dir_ + "/" + name, bytes);
    }

    // A script in dir/bin standing in for nasm, for faults the real one
    // does not show; its PATH is dir/bin only.
    std::string fake_nasm(const std::string& script)
    {
        // The interpreter is given by its absolute path because the PATH returned here holds
        // nothing but dir/bin. For the same reason a script must call other programs by absolute
        // path, as one test does with /bin/sleep; shell built-ins such as echo need none.
        put("bin/nasm", "#!/bin/sh\n" + script);
        // Without the execute bit the search through PATH would not accept the script as nasm.
        chmod((dir_ + "/bin/nasm").c_str(), 0755);
        return "PATH=" + dir_ + "/bin";
    }

    // Builds the argument list for a run through env, which sets the variables and then replaces
    // itself with tavo-run, so a process started from this list keeps its process id.
    // ColourComesOnATerminalOnly and ASignalLeavesNoTemporaryFolder use the list directly because
    // they fork by themselves.
    std::vector<std::string> command(const std::vector<std::string>& args, const std::vector<std::string>& env)
    {
        // env takes its assignments from left to right and the last one wins. The caller's
        // variables therefore have to follow these defaults: TERM=dumb from a test replaces
        // TERM=xterm. env itself is named by its full path so that a test may set any PATH.
        std::vector<std::string> argv = {"/usr/bin/env", "TMPDIR=" + scratch_, "TERM=xterm"};
        argv.insert(argv.end(), env.begin(), env.end());
        argv.push_back(TAVO_RUN_BINARY);
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // Runs tavo-run to its end with dir_ as the working folder and checks that the temporary
    // folder is empty again. An empty input string means that no input file is prepared.
    ts::Outcome tavo_run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                         const std::string& input = "")
    {
        std::string input_file;
        if (!input.empty()) {
            // Put next to dir_ and not inside it, so the tests that compare entries(dir_) do not
            // find an extra file.
            input_file = dir_ + ".input";
            ts::write_file(input_file, input);
        }
        ts::Outcome outcome = ts::run(command(args, env), dir_, input_file);
        // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in
        // a function that returns an Outcome.
        EXPECT_EQ(entries(scratch_), std::vector<std::string>{}) << "left in the temporary folder";
        return outcome;
    }

    std::string dir_, scratch_;
};

// ---------------------------------------------------------------- messages

struct MessageCase {
    // Appears in the trace of a failure, so it should tell the cases apart.
    std::string name;
    std::string source; // PROG.TVS, or none when empty
    std::vector<std::string> args;
    // The expected exit status. In this table 0 stands with a successful run or check, 1 with a
    // source that fails, and 2 with a wrong command line.
    int status;
    std::string out, err;
};

// The columns in the messages count bytes, while the caret is placed by what is displayed. A tab
// puts `y` at byte 10 but after 16 cells; the two bytes of a UTF-8 letter take one cell, so byte
// 25 has 23 spaces before its caret; a byte shown as `<E9>` takes four cells, so byte 24 has 26.
// When a source line changes, both numbers must be worked out again.
std::vector<MessageCase> message_cases()
{
    // The name y at byte 715 of line 2; 80 bytes before it and 240 in all are shown.
    const std::string long_line =
        "BEGIN " + repeated("x = 1; ", 100) + "WRITELN(y); " + repeated("x = 2; ", 100) + "END.";
    // For the long line, `y` has index 6 + 700 + 8 = 714, which is column 715. The excerpt starts
    // 80 bytes earlier, at 634, and the caret follows the three dots and those 80 bytes, hence 83
    // spaces. In the first case the `1` ends at column 26, so the error stands at column 27 and
    // the `;` of the fix-it is printed right under the caret.
    return {
        {"error at the end of the word the ; should follow, its fix-it and note",
         "PROGRAM p; VAR x: INTEGER;\r\nBEGIN IF x == 0 THEN x = 1 ELSE x = 2; END.\r\n",
         {"PROG.TVS"},
         1,
         "",
         "PROG.TVS:2:27: error: ; expected [E236]\nBEGIN IF x == 0 THEN x = 1 ELSE x = 2; END.\n" + spaces(26) + "^\n" +
             spaces(26) + ";\nPROG.TVS:2:27: note: " + kElseNote + "\n"},
        {"a name in quotes", kUndefined, {"PROG.TVS"}, 1, "", kUndefinedMessage},
        {"a tab before the column",
         "PROGRAM p;\r\nBEGIN\r\n\tWRITELN(y);\r\nEND.\r\n",
         {"PROG.TVS"},
         1,
         "",
         "PROG.TVS:3:10: error: Symbol not defined: 'y' [E266]\n" + spaces(8) + "WRITELN(y);\n" + spaces(16) + "^\n"},
        {"a UTF-8 letter before the column",
         "PROGRAM p;\r\nBEGIN { caf\xC3\xA9 } WRITELN(y); END.\r\n",
         {"PROG.TVS"},
         1,
         "",
         "PROG.TVS:2:25: error: Symbol not defined: 'y' [E266]\nBEGIN { caf\xC3\xA9 } WRITELN(y); END.\n" + spaces(23) +
             "^\n"},
        {"a byte of another code page",
         "PROGRAM p;\r\nBEGIN { caf\xE9 } WRITELN(y); END.\r\n",
         {"PROG.TVS"},
         1,
         "",
         "PROG.TVS:2:24: error: Symbol not defined: 'y' [E266]\nBEGIN { caf<E9> } WRITELN(y); END.\n" + spaces(26) +
             "^\n"},
        {"a control byte is not sent",
         "PROGRAM p;\r\nBEGIN { \x1B } WRITELN(y); END.\r\n",
         {"PROG.TVS"},
         1,
         "",
         "PROG.TVS:2:21: error: Symbol not defined: 'y' [E266]\nBEGIN { <1B> } WRITELN(y); END.\n" + spaces(23) +
             "^\n"},
        {"a long line is shown around the column",
         "PROGRAM p; VAR x: INTEGER;\r\n" + long_line + "\r\n",
         {"PROG.TVS"},
         1,
         "",
         "PROG.TVS:2:715: error: Symbol not defined: 'y' [E266]\n..." + long_line.substr(634, 240) + "...\n" +
             spaces(83) + "^\n"},
        {"a fatal message has no place",
         "",
         {"NOSUCH.TVS"},
         1,
         "",
         "NOSUCH.TVS: fatal error: Could not open file [F101]\n"},
        {"the end of the file",
         "PROGRAM p;\r\nBEGIN END. { the end\r\n",
         {"PROG.TVS"},
         1,
         "",
         "PROG.TVS:3:1: error: Unecpected end of file, } forgotten [E134]\n"},
        {"LF line ends run after a warning",
         "PROGRAM p;\nBEGIN\n  WRITELN('hi');\nEND.\n",
         {"PROG.TVS"},
         0,
         "hi\r\n",
         kLfWarning},
        {"LF line ends fail the check as tavo fails them",
         "PROGRAM p;\nBEGIN\n  WRITELN('hi');\nEND.\n",
         {"--check", "PROG.TVS"},
         1,
         "",
         kLfWarning},
        {"LF line ends with the warning off: the check still fails",
         "PROGRAM p;\nBEGIN\n  WRITELN('hi');\nEND.\n",
         {"-Wno-line-ends", "--check", "PROG.TVS"},
         1,
         "",
         ""},
        {"mixed line ends: the lone LF counts as a line, the warning on the first",
         "PROGRAM p;\r\nBEGIN\n  WRITELN(y);\r\nEND.\r\n",
         {"PROG.TVS"},
         1,
         "",
         "PROG.TVS:2:1: warning: this line ends with LF alone, and tavo reads only CR LF line ends: it would report "
         "such an LF as E103 (here each one was taken as CR LF) [W6]\nBEGIN\n^~~~~\nPROG.TVS:2:1: " +
             kLineEndNote + "PROG.TVS:3:11: error: Symbol not defined: 'y' [E266]\n  WRITELN(y);\n" + spaces(10) +
             "^\n"},
        {"a warning, and the option that switches it off",
         "PROGRAM p; VAR x: INTEGER;\r\nBEGIN x = x; END.\r\n",
         {"--check", "PROG.TVS"},
         0,
         "",
         "PROG.TVS:2:7: warning: 'x' is assigned to itself [W4]\nBEGIN x = x; END.\n      ^~~~~\nPROG.TVS:2:7: note: "
         "the statement changes nothing\n"},
        {"-Wno-self-assign",
         "PROGRAM p; VAR x: INTEGER;\r\nBEGIN x = x; END.\r\n",
         {"-Wno-self-assign", "--check", "PROG.TVS"},
         0,
         "",
         ""},
        {"-W turns a warning on again",
         "PROGRAM p; VAR x: INTEGER;\r\nBEGIN x = x; END.\r\n",
         {"-Wno-self-assign", "-Wself-assign", "--check", "PROG.TVS"},
         0,
         "",
         "PROG.TVS:2:7: warning: 'x' is assigned to itself [W4]\nBEGIN x = x; END.\n      ^~~~~\nPROG.TVS:2:7: note: "
         "the statement changes nothing\n"},
        {"-Wno- with a name that is no warning's",
         kHello,
         {"-Wno-everything", "PROG.TVS"},
         2,
         "",
         "tavo-run: unknown warning 'everything' in '-Wno-everything': the warnings are for-step, never-set, unused, "
         "self-assign, constant-condition, line-ends\n"},
        {"--all-messages shows every message where the compiler reports it",
         "PROGRAM p; VAR a: INTEGER;\r\nBEGIN\r\n  a = 1\r\n  WRITELN(a);\r\nEND.\r\n",
         {"--all-messages", "--check", "PROG.TVS"},
         1,
         "",
         "PROG.TVS:4:3: error: ; expected [E236]\n  WRITELN(a);\n  ^~~~~~~\nPROG.TVS:4:3: note: " +
             student_programs::note_of("no `;` at the end of a line") +
             "\nPROG.TVS:4:10: error: END expected [E223]\n  WRITELN(a);\n         ^\n"
             "PROG.TVS:4:11: error: After final END is a '.' expected [E123]\n  WRITELN(a);\n          ^\n"
             "PROG.TVS:4:12: error: After END. must not stay anything [E874]\n  WRITELN(a);\n           ^\n"},
        {"--color=always", kUndefined, {"--color=always", "PROG.TVS"}, 1, "", kColouredMessage},
        {"--color alone is always", kUndefined, {"--color", "PROG.TVS"}, 1, "", kColouredMessage},
        {"--color=never", kUndefined, {"--color=never", "PROG.TVS"}, 1, "", kUndefinedMessage},
        {"--color=auto off a terminal", kUndefined, {"--color=auto", "PROG.TVS"}, 1, "", kUndefinedMessage},
        {"--color with a wrong value",
         kUndefined,
         {"--color=sometimes", "PROG.TVS"},
         2,
         "",
         "tavo-run: --color takes never, always or auto, e.g. --color=never\n"},
        {"--build of a .COM",
         "",
         {"--build", "PROG.COM"},
         2,
         "",
         "tavo-run: --build and --check take a TAVO source (.TVS), not 'PROG.COM'\n"},
    };
}

TEST_F(FrontEnd, MessagesStandInGccsForm)
{
    for (const MessageCase& c : message_cases()) {
        SCOPED_TRACE(c.name);
        // The folder is emptied between cases so that the last check sees only what this case
        // left. remove_tree takes the folder itself away too, so it must be made again before
        // put() can write or the program can start in it.
        ts::remove_tree(dir_);
        mkdir(dir_.c_str(), 0700);
        // An empty source writes no file at all; the cases for NOSUCH.TVS and PROG.COM rely on
        // that.
        if (!c.source.empty())
            put("PROG.TVS", c.source);
        const ts::Outcome r = tavo_run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(ts::visible(r.out), ts::visible(c.out));
        EXPECT_EQ(ts::visible(r.err), ts::visible(c.err));
        // The exact list also shows that a plain run or a check leaves no .NAS, .ERR or .COM
        // beside the source.
        EXPECT_EQ(entries(dir_), c.source.empty() ? std::vector<std::string>{} : std::vector<std::string>{"PROG.TVS"});
    }
}

TEST_F(FrontEnd, TheCompilerStopsAtThe25thError)
{
    std::string source = "PROGRAM p;\r\nBEGIN\r\n";
    for (int i = 0; i < 30; ++i)
        source += "WRITELN(y);\r\n";
    put("PROG.TVS", source + "END.\r\n");
    std::string expected;
    for (int line = 3; line < 28; ++line)
        expected += "PROG.TVS:" + std::to_string(line) + ":9: error: Symbol not defined: 'y' [E266]\nWRITELN(y);\n" +
                    spaces(8) + "^\n";
    // One mistake a line: each is shown, up to the 25th, where the check stops.
    const ts::Outcome r = tavo_run({"PROG.TVS"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              expected + "PROG.TVS: note: the check stops after these 25 mistakes; correct them and check again\n");
    // All the compiler's messages: it stops at the 25th itself.
    const ts::Outcome all = tavo_run({"--all-messages", "PROG.TVS"});
    // The same 25 messages are expected with and without --all-messages, and only the closing note
    // differs, since it names who stops: the check or the compiler.
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.err, expected + "PROG.TVS: note: the compiler stops at the 25th error; correct the first ones and "
                                  "compile again\n");
}

// The table of student programs: each mistake's error at the mistake, with
// its fix-it and note, and what follows from it folded.
TEST_F(FrontEnd, StudentProgramsGetOneErrorAtEachMistake)
{
    for (const student_programs::Case& c : student_programs::cases()) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file, so the folder needs no clearing between cases.
        put("PROG.TVS", student_programs::source_of(c));
        const ts::Outcome r = tavo_run({"--check", "--color=never", "PROG.TVS"});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        // Compared whole and in order, so a message too many fails the test just as a missing one
        // does.
        EXPECT_EQ(r.err, c.shown);
    }
}

// Standard error on a terminal: GCC's choice for --color=auto.
TEST_F(FrontEnd, ColourComesOnATerminalOnly)
{
    put("PROG.TVS", kUndefined);
    // Each row sets one condition apart: auto colours on a capable terminal, auto stays plain when
    // TERM is dumb, and never stays plain on a terminal that could show colour.
    const struct {
        std::string term, option, err;
    } cases[] = {
        {"TERM=xterm", "--color=auto", kColouredMessage},
        {"TERM=dumb", "--color=auto", kUndefinedMessage},
        {"TERM=xterm", "--color=never", kUndefinedMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term + " " + c.option);
        const std::vector<std::string> argv = command({c.option, "PROG.TVS"}, {c.term});
        int master = -1, slave = -1;
        // A pseudo-terminal stands in for the user's screen: the child writes to the slave side
        // and the test reads the master side.
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            // Only standard error is moved to the terminal; standard output stays as inherited, so
            // the choice of colour has to come from the stream that carries the messages.
            dup2(slave, 2);
            close(master);
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            if (chdir(dir_.c_str()) == 0)
                execv(args[0], args.data());
            // Reached only when chdir or execv failed. _exit leaves without running the exit
            // handlers or flushing the buffers copied from the test process, which would otherwise
            // print their content twice.
            _exit(127);
        }
        // The parent must give up its copy of the slave. While any copy is open the terminal does
        // not hang up, and the reading loop below would sit out its timeout after the child has
        // ended.
        close(slave);
        std::string seen;
        char buffer[4096];
        pollfd p{master, POLLIN, 0};
        // Collects output until the terminal hangs up or 10 seconds pass without any. On Linux,
        // reading the master after the last slave is closed fails with EIO and not with an end of
        // file, so a negative count is the normal end here.
        for (ssize_t n; poll(&p, 1, 10000) > 0 && (n = read(master, buffer, sizeof buffer)) > 0;)
            seen.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        // Reading comes before waiting: a child with more output than the terminal buffers would
        // block in its write, and a parent already waiting for it would never empty the buffer.
        waitpid(pid, &status, 0);
        close(master);
        seen.erase(std::remove(seen.begin(), seen.end(), '\r'), seen.end()); // the terminal's CR LF
        EXPECT_EQ(ts::visible(seen), ts::visible(c.err));
    }
}

// ---------------------------------------------------------------- habit notes

// Each habit's note at the habit, also where the compiler's message stands
// on a later word (the word after a missing `;`, the `>` of `<>`).
struct NoteCase {
    std::vector<std::string> lines;                         // after the line kHabitExampleHeader
    std::vector<std::pair<std::string, std::string>> notes; // line:column and the habit's title
};

std::vector<NoteCase> note_cases()
{
    return {
        {{"BEGIN x := 1; END."}, {{"2:9", "`:=` for assignment"}}},
        {{"BEGIN FOR i := 1 TO 3 DO WRITE(i); END."}, {{"2:13", "`:=` for assignment"}}},
        {{"CONST c := 5; BEGIN END."}, {{"2:9", "`:=` for assignment"}}},
        {{"BEGIN IF x <> 1 THEN x = 2; END."}, {{"2:12", "`<>` for not equal"}}},
        {{"BEGIN (* start *) x = 1; END."}, {{"2:7", "`(* *)` or `//` comments"}}},
        {{"BEGIN // start", "END."}, {{"2:7", "`(* *)` or `//` comments"}}},
        {{"BEGIN IF x > 0 AND x < 9 THEN x = 1; END."}, {{"2:16", "`AND`, `OR`, `NOT` in a condition"}}},
        {{"BEGIN IF x == 1 && x == 2 THEN x = 2; END."}, {{"2:17", "`AND`, `OR`, `NOT` in a condition"}}},
        {{"BEGIN IF NOT x == 1 THEN x = 2; END."}, {{"2:10", "`AND`, `OR`, `NOT` in a condition"}}},
        {{"BEGIN IF (x > 0) THEN x = 1; END."}, {{"2:10", "a comparison in parentheses"}}},
        {{"BEGIN IF x == 0 THEN x = 1 ELSE x = 2; END."}, {{"2:27", "no `;` before `ELSE`"}}},
        {{"BEGIN", "  IF x == 0 THEN", "    x = 1", "  ELSE", "    x = 2;", "END."},
         {{"4:10", "no `;` before `ELSE`"}}},
        {{"BEGIN x = 1 END."}, {{"2:12", "no `;` before `END` or `UNTIL`"}}},
        {{"BEGIN", "  x = 1", "END."}, {{"3:8", "no `;` before `END` or `UNTIL`"}}},
        {{"BEGIN REPEAT INC(x) UNTIL x == 3; END."}, {{"2:20", "no `;` before `END` or `UNTIL`"}}},
        {{"BEGIN x = 1", "WRITELN(x); END."}, {{"2:12", "no `;` at the end of a line"}}},
        {{"BEGIN", "  x = 1 { one }", "  WRITELN(x);", "END."}, {{"3:8", "no `;` at the end of a line"}}},
        {{"BEGIN x == 1; END."}, {{"2:9", "`==` for assignment"}}},
        {{"BEGIN FOR i = 1 TO 9 STEP 2 DO WRITE(i); END."}, {{"2:22", "`FOR` of other languages, and its stepping"}}},
        {{"BEGIN FOR (i = 0; i < 3; i++) WRITE(i); END."}, {{"2:11", "`FOR` of other languages, and its stepping"}}},
        {{"BEGIN WRITELN(\"Hi\"); END."}, {{"2:15", "`\"` for strings"}}},
        {{"BEGIN IF x = 1 THEN x = 2; END."}, {{"2:12", "`=` in a condition"}}},
        {{"BEGIN REPEAT INC(x); UNTIL x = 3; END."}, {{"2:30", "`=` in a condition"}}},
        {{"BEGIN WHILE x DO x = 0; END."}, {{"2:13", "a condition without a comparison"}}},
        {{"BEGIN x = 1;; END."}, {{"2:13", "an empty statement"}}},
        {{"BEGIN IF x == 1 THEN; x = 1; END."}, {{"2:21", "an empty statement"}}},
        {{"BEGIN x++; END."}, {{"2:7", "`++` and `--`"}}},
        {{"BEGIN x++;", "END."}, {{"2:7", "`++` and `--`"}}},
        {{"BEGIN x = 7 DIV 2; END."}, {{"2:13", "`DIV` and `MOD`"}}},
        {{"BEGIN READLN(x, i); END."}, {{"2:15", "several variables in one `READLN`"}}},
        {{"BEGIN WRITELN 'Hello'; END."}, {{"2:15", "`WRITE` without parentheses"}}},
        {{"PROCEDURE q(n: INTEGER); BEGIN END; BEGIN q; END."}, {{"2:12", "procedure parameters"}}},
        {{"FUNCTION f: INTEGER; BEGIN END; BEGIN END."}, {{"2:10", "`FUNCTION`"}}},
        {{"VAR s: STRING; BEGIN END."}, {{"2:8", "other types"}}},
        {{"VAR begin: INTEGER; BEGIN END."}, {{"2:5", "a keyword as a name"}}},
        {{"PROCEDURE q; BEGIN END. BEGIN q; END."}, {{"2:23", "`END.` after a procedure"}}},
        {{"BEGIN WRITELN(y); END."}, {}},
    };
}

// Takes the note's text from the library, so rewording a note needs no change here, while a
// changed title does. A title that is not found marks the test as failed and returns an empty
// text, which lets the remaining cases run.
std::string note_of(const std::string& title)
{
    for (const tavo::Habit& h : tavo::habits())
        if (h.title == title)
            return std::string(h.note);
    ADD_FAILURE() << "no habit is titled " << title;
    return "";
}

TEST_F(FrontEnd, HabitsGetTheirNoteAtTheirMessage)
{
    for (const NoteCase& c : note_cases()) {
        std::string source = std::string(tavo::kHabitExampleHeader) + "\r\n";
        for (const std::string& line : c.lines)
            source += line + "\r\n";
        SCOPED_TRACE(source);
        put("PROG.TVS", source);
        // The warning on FOR brings a note of its own.
        const ts::Outcome r = tavo_run({"-Wno-for-step", "--check", "PROG.TVS"});
        // Each source in the table has a mistake the compiler rejects, the one without a habit
        // included.
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> expected, shown;
        for (const auto& [place, title] : c.notes)
            expected.push_back("PROG.TVS:" + place + ": note: " + note_of(title));
        std::size_t start = 0;
        // Cuts standard error into lines at each LF and keeps those holding a note. The end
        // position is found before each round, and the loop stops when no further LF follows.
        for (std::size_t end; (end = r.err.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = r.err.substr(start, end - start);
            // The lines that sum up folded errors are notes as well, worded for one or for several
            // errors. They belong to no habit and are left out of the comparison.
            const bool folded = line.find(" follow from this one") != std::string::npos ||
                                line.find(" follows from this one") != std::string::npos;
            if (line.find(": note: ") != std::string::npos && !folded)
                shown.push_back(line);
        }
        // Count, order and place must all agree, so a second note on the same habit also fails the
        // case.
        EXPECT_EQ(shown, expected);
    }
}

// ---------------------------------------------------------------- finding the source

struct FindCase {
    // Name and content of each file placed in the folder before the run. A name may lead into a
    // sub-folder, and an empty list leaves the folder empty.
    std::vector<std::pair<std::string, std::string>> files;
    std::string argument;
    int status;
    std::string out, err;
};

TEST_F(FrontEnd, FindsTheSourceWithAndWithoutExtension)
{
    // Prints a different word, so that the output shows which file was picked when HELLO.TVS and
    // HELLO.tvs both exist.
    const std::string other = "PROGRAM other;\r\nBEGIN WRITELN('other'); END.\r\n";
    const std::string com = "\xB2\x41\xB4\x02\xCD\x21\xCD\x20"; // MOV DL,'A'; MOV AH,2; INT 21h; INT 20h
    const std::string missing = "NOSUCH.TVS: fatal error: Could not open file [F101]\n";
    // The extension may be left out, but the name itself keeps its case: `hello` finds hello.tvs,
    // while `HELLO` does not and is reported as HELLO.TVS. With HELLO.TVS and HELLO.tvs side by
    // side the first is taken. A name beginning with `-` is still accepted as a file when it is
    // `-x.TVS`.
    const std::vector<FindCase> cases = {
        {{{"HELLO.TVS", kHello}}, "HELLO.TVS", 0, "hi\r\n", ""},
        {{{"HELLO.TVS", kHello}}, "HELLO", 0, "hi\r\n", ""},
        {{{"hello.tvs", kHello}}, "hello", 0, "hi\r\n", ""},
        {{{"hello.tvs", kHello}}, "hello.tvs", 0, "hi\r\n", ""},
        {{{"Hello.Tvs", kHello}}, "Hello.Tvs", 0, "hi\r\n", ""},
        {{{"-x.TVS", kHello}}, "-x.TVS", 0, "hi\r\n", ""},
        {{{"sub/HELLO.TVS", kHello}}, "sub/HELLO", 0, "hi\r\n", ""},
        {{{"HELLO.TVS", kHello}, {"HELLO.tvs", other}}, "HELLO", 0, "hi\r\n", ""},
        {{}, "NOSUCH", 1, "", missing},
        {{{"hello.tvs", kHello}}, "HELLO", 1, "", "HELLO.TVS: fatal error: Could not open file [F101]\n"},
        {{{"sub/PROG.TVS", kUndefined}}, "sub/PROG", 1, "", "sub/" + kUndefinedMessage},
        // A name too long for tavo's files runs all the same: nothing is written.
        {{{std::string(80, 'A') + ".TVS", kHello}}, std::string(80, 'A'), 0, "hi\r\n", ""},
        // A file without extension that is no source still runs as an image.
        {{{"HELLO", com}}, "HELLO", 0, "A", ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.argument);
        ts::remove_tree(dir_);
        mkdir(dir_.c_str(), 0700);
        for (const auto& [name, bytes] : c.files)
            put(name, bytes);
        const ts::Outcome r = tavo_run({c.argument});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

// ---------------------------------------------------------------- --build and --check

// --build writes what `tavo NAME` and `nasm -f bin NAME.NAS -o NAME.COM` write.
TEST_F(FrontEnd, BuildWritesWhatTavoAndNasmWrite)
{
    const std::string good = "PROGRAM p; VAR i: INTEGER;\r\nBEGIN FOR i = 0 TO 9 DO WRITELN(i * i); END.\r\n";
    struct Case {
        std::string file, source;
        int status;
        // Tells whether a .COM is expected. The source with an error must end with status 1 and
        // still leave its .NAS and .ERR.
        bool com;
    } cases[] = {{"PROG.TVS", good, 0, true}, {"prog.tvs", good, 0, true}, {"PROG.TVS", kUndefined, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + "\n" + c.source);
        ts::remove_tree(dir_);
        mkdir(dir_.c_str(), 0700);
        // The source lies one folder below the working folder, so the check that follows shows
        // that the results are written beside the source and not where the program was started.
        put("sub/" + c.file, c.source);
        const ts::Outcome built = tavo_run({"--build", "sub/" + c.file});
        EXPECT_EQ(built.status, c.status) << built.err;
        EXPECT_EQ(built.out, "");
        // Both file names have a stem of four letters, `PROG` or `prog`. Its case is kept in the
        // results while their extensions are capitals: prog.tvs gives prog.NAS.
        const std::string stem = c.file.substr(0, 4);
        std::vector<std::string> expected = {stem + ".ERR", stem + ".NAS", c.file};
        if (c.com)
            expected.push_back(stem + ".COM");
        // The order depends on the names: capitals sort before small letters, so `prog.tvs` comes
        // last in its list. Sorting makes the list comparable with what entries() returns.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(entries(dir_ + "/sub"), expected);

        // A second folder in which the compiler and nasm are run directly; their files are the
        // reference for those of --build.
        const std::string by_hand = ts::make_temp_dir("tavo-frontend-by-hand-");
        ts::write_file(by_hand + "/" + stem + ".TVS", c.source);
        ts::run({TAVO_BINARY, stem}, by_hand);
        // After a failed compilation nasm is not run, so the reference folder holds no .COM
        // either.
        if (c.com)
            ts::run({NASM_BINARY, "-f", "bin", stem + ".NAS", "-o", stem + ".COM"}, by_hand);
        for (const char* extension : {".NAS", ".ERR", ".COM"}) {
            const std::string name = stem + extension;
            // Existence is compared apart from the content, so a missing file cannot pass for an
            // empty one. For the source with an error this also requires that .COM is absent on
            // both sides.
            EXPECT_EQ(ts::file_exists(by_hand + "/" + name), ts::file_exists(dir_ + "/sub/" + name)) << name;
            EXPECT_EQ(ts::read_file(dir_ + "/sub/" + name), ts::read_file(by_hand + "/" + name)) << name;
        }
        ts::remove_tree(by_hand);
    }
}

// For a name too long for tavo's files, --build refuses as tavo does.
TEST_F(FrontEnd, BuildRefusesANameTavoRefuses)
{
    // One character more than the 75 that the message allows. A plain run accepts an even longer
    // name, as the case with 80 letters in FindsTheSourceWithAndWithoutExtension shows.
    const std::string name = std::string(76, 'A');
    put(name + ".TVS", kHello);
    const ts::Outcome r = tavo_run({"--build", name + ".TVS"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "tavo-run: cannot compile '" + name + ".TVS': Source name too long (at most 75 characters)\n");
    EXPECT_EQ(entries(dir_), std::vector<std::string>{name + ".TVS"});
}

// A file to write that is the source under another name is refused, and
// nothing is written.
TEST_F(FrontEnd, BuildNeverWritesOverTheSource)
{
    for (const char* extension : {".ERR", ".NAS", ".COM"}) {
        ts::remove_tree(dir_);
        mkdir(dir_.c_str(), 0700);
        put("PROG.TVS", kHello);
        // The link's target is relative and is resolved from the folder of the link, so it leads
        // to the source beside it. Opening PROG.ERR, PROG.NAS or PROG.COM for writing would go
        // through the link and empty the source.
        ASSERT_EQ(symlink("PROG.TVS", (dir_ + "/PROG" + extension).c_str()), 0);
        const ts::Outcome r = tavo_run({"--build", "PROG.TVS"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tavo-run: 'PROG" + std::string(extension) +
                             "' is the same file as the source 'PROG.TVS': not built\n");
        // The content is read back because the list of names alone would look the same after the
        // source had been overwritten.
        EXPECT_EQ(ts::read_file(dir_ + "/PROG.TVS"), kHello);
        // The two entries are the source and the link; a third would be a result written before
        // the refusal.
        EXPECT_EQ(entries(dir_).size(), 2u);
    }
}

TEST_F(FrontEnd, CheckShowsTheMessagesAndRunsNothing)
{
    // The first program would print "hi" if it were run, so the empty standard output shows that
    // --check stops after the messages.
    for (const auto& [source, status] : {std::pair{kHello, 0}, std::pair{kUndefined, 1}}) {
        put("PROG.TVS", source);
        // No nasm is needed for --check.
        const ts::Outcome r = tavo_run({"--check", "PROG.TVS"}, {"PATH=/nonexistent"});
        EXPECT_EQ(r.status, status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, status == 0 ? "" : kUndefinedMessage);
        EXPECT_EQ(entries(dir_), std::vector<std::string>{"PROG.TVS"});
    }
}

// ---------------------------------------------------------------- nasm

TEST_F(FrontEnd, MissingNasmIsNamedWithItsPackage)
{
    put("PROG.TVS", kHello);
    for (const std::vector<std::string>& args : {std::vector<std::string>{"PROG.TVS"}, {"--build", "PROG.TVS"}}) {
        // The folder named here is not created, so the search through PATH finds no nasm, whatever
        // the machine has installed.
        const ts::Outcome r = tavo_run(args, {"PATH=" + dir_ + "/nothing"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, kNoNasm);
    }
}

// nasm's arguments and output as they reach the user: its standard output
// goes to standard error, and a failure says so.
TEST_F(FrontEnd, NasmsOutputIsShownAndItsFailureEndsTheRun)
{
    put("PROG.TVS", kHello);
    // The script reports its arguments on standard output and the last part of its working folder
    // on standard error, then fails with 3. This makes both streams, the folder and the exit
    // status visible in what tavo-run prints.
    const std::string path = fake_nasm("echo \"nasm $*\"\necho \"in ${PWD##*/}\" >&2\nexit 3\n");
    const ts::Outcome r = tavo_run({"PROG.TVS"}, {path});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The first line came from the script's standard output and is looked for in tavo-run's
    // standard error; r.out is required to be empty above.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), "nasm -f bin -w-label-orphan PROG.NAS -o PROG.COM\n");
    // The leading newline ties the match to the start of a line. Only the beginning of the
    // folder's name is compared, since the rest changes from run to run.
    EXPECT_NE(r.err.find("\nin tavo-run-"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\ntavo-run: nasm could not assemble PROG.NAS (exit status 3)\n"), std::string::npos) << r.err;
}

// A signal during the assembly ends nasm and removes the temporary folder.
TEST_F(FrontEnd, ASignalLeavesNoTemporaryFolder)
{
    put("PROG.TVS", kHello);
    for (int signal_number : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal_number);
        const std::string pid_file = dir_ + "/nasm.pid";
        // The second round would otherwise find the process id of the first, end its wait at once
        // and send the signal before nasm has started.
        std::remove(pid_file.c_str());
        const std::string path = fake_nasm("echo $$ > " + pid_file + "\nexec /bin/sleep 20\n");
        const std::vector<std::string> argv = command({"PROG.TVS"}, {path});
        // Started by hand and not through tavo_run(), which returns only after the program has
        // ended; here its process id is needed while it is still running.
        const pid_t pid = fork();
        if (pid == 0) {
            std::vector<char*> args;
            for (const std::string& a : argv)
                args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            chdir(dir_.c_str());
            execv(args[0], args.data());
            _exit(127);
        }
        // Waits up to 200 times 50 ms, that is 10 seconds, for the script to write its process id,
        // which shows that tavo-run has reached the assembly.
        for (int i = 0; i < 200 && ts::read_file(pid_file).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // atoi gives 0 for an empty text. The next check has to reject that, because kill with
        // process id 0 addresses the whole process group of the test.
        const pid_t nasm = static_cast<pid_t>(std::atoi(ts::read_file(pid_file).c_str()));
        ASSERT_GT(nasm, 0) << "the stand-in nasm did not start";
        // Shows that the temporary folder exists at this moment; without it, the empty folder
        // found after the signal would prove nothing.
        EXPECT_EQ(entries(scratch_).size(), 1u);
        kill(pid, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The process must die of the signal itself and not exit with a number of its own, so that
        // a calling shell can see that it was interrupted.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_EQ(entries(scratch_), std::vector<std::string>{});
        // Signal 0 delivers nothing and only asks whether the process exists. An ended process
        // that nobody has waited for still counts, so nasm has to be collected as well as stopped
        // by the time tavo-run is gone.
        EXPECT_NE(kill(nasm, 0), 0) << "nasm still runs";
    }
}

// ---------------------------------------------------------------- the run

TEST_F(FrontEnd, TheProgramRunsWithTheOptionsAndGivesItsStatus)
{
    // The statuses set the endings apart: 0 for a normal end, 4 for the division error and 6 for
    // the instruction limit. In the screen case GOTOXY(3, 1) puts the text after 3 spaces on the
    // second row, so one empty row, the text and 23 more rows make up the 25.
    struct Case {
        std::string body;
        std::vector<std::string> options;
        int status;
        std::string out, err;
    } cases[] = {
        {"BEGIN READLN(x); WRITELN(x * 2); END.", {}, 0, "21\r\r\n42\r\n", ""},
        {"BEGIN x = 0; x = 1 / x; END.",
         {},
         4,
         "",
         "Divide overflow\nPROG.TVS:2:20: runtime error: division by zero, or a quotient too large for 32 bits\n"
         "BEGIN x = 0; x = 1 / x; END.\n"
         "                   ^\n"},
        {"BEGIN WHILE 0 == 0 DO INC(x); END.", {"--max-instructions=100000"}, 6, "", ""},
        {"BEGIN GOTOXY(3, 1); WRITE('hi'); END.",
         {"--screen"},
         0,
         "hi\r\n--- the final 80 x 25 screen ---\r\n\r\n   hi\r\n" + repeated("\r\n", 23),
         "PROG.TVS:1:16: warning: the variable 'x' is declared but never used [W3]\nPROGRAM p; VAR x: INTEGER;\n" +
             spaces(15) + "^\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        put("PROG.TVS", "PROGRAM p; VAR x: INTEGER;\r\n" + c.body + "\r\n");
        std::vector<std::string> args = c.options;
        args.push_back("PROG.TVS");
        // The same input goes to each case, but only the body with READLN reads it: 21 comes in
        // and 42 is printed.
        const ts::Outcome r = tavo_run(args, {}, "21\n");
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(ts::visible(r.out), ts::visible(c.out));
        // For the run cut off by the instruction limit the text on standard error is left open and
        // only the status and the output are fixed.
        if (c.status != 6) {
            EXPECT_EQ(r.err, c.err);
        }
        EXPECT_EQ(entries(dir_), std::vector<std::string>{"PROG.TVS"});
    }
}

TEST_F(FrontEnd, HelpDescribesBothUses)
{
    const ts::Outcome r = tavo_run({"--help"});
    EXPECT_EQ(r.status, 0);
    // Only the presence of each text is tested, so the help may be reworded freely as long as
    // these names stay in it.
    for (const char* text : {"PROGRAM.TVS", "PROGRAM.COM", "--build", "--check", "--color=WHEN", "--all-messages",
                             "-Wno-NAME", "--version"})
        EXPECT_NE(r.out.find(text), std::string::npos) << text;
}

TEST_F(FrontEnd, VersionIsOneLine)
{
    const ts::Outcome r = tavo_run({"--version"});
    EXPECT_EQ(r.status, 0);
    // TAVO_VERSION must be a string literal, because it is joined to its neighbours at compile
    // time.
    EXPECT_EQ(r.out, "tavo-run " TAVO_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

} // namespace
