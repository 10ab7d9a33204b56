// Huge, deep and odd sources, compiled by the tavo binary: each must end
// with its messages, its exit status and a peak resident memory that does
// not grow with the size of the input.

#include <sys/stat.h>

#include <chrono>
#include <functional>

#include "stress_support.h"

using namespace stress;

namespace {

// Memory the compiler may gain between a 1 MB input and a big one: the input
// and the output pass through fixed buffers, so only noise is allowed.
constexpr long RSS_SLACK_KB = 4096;

// A source of head, body repeated and tail, and what compiling it gives.
struct TBigCase {
    const char* name;
    std::string head, body, tail;
    std::function<std::string(long n)> messages; // the message lines, for n bodies
    std::function<std::string(long n)> output;   // the whole output file
};

// INC(x) is 5 bytes after the 4-byte prologue: (65280 - 4) / 5 = 13055 of
// them fit, and the file ends before the 13056th, which passes the limit.
std::string inc_lines_output(long) { return PROLOGUE + std::string(ENTRY) + repeat("INC DWORD [_label0_]\r\n", 13055); }

// x = 1+1+...: PUSH DWORD 1 (3 bytes), then 6 bytes per "+1"; after 10878 of
// them and one more PUSH the bound is 65278, and the next CALL passes it.
std::string sum_output(long)
{
    return PROLOGUE + std::string(ENTRY) + "PUSH DWORD 1\r\n" + repeat("PUSH DWORD 1\r\nCALL _add_\r\n\r\n", 10878) +
           "PUSH DWORD 1\r\n";
}

std::string empty_program_output()
{
    return PROLOGUE + std::string(ENTRY) + PROGRAM_END + runtime_library() + FILE_END;
}

const std::string too_large = ": Program too large for a .COM file, max 65280 bytes\r\n";

std::vector<TBigCase> big_cases()
{
    return {
        // Far more than 65280 bytes of code: message 151 where the limit is
        // passed (the 13056th INC stands on line 13058), and nothing written after it.
        {"many_lines", "PROGRAM p; VAR x: LONGINT;\r\nBEGIN\r\n", "INC(x);\r\n", "END.\r\n",
         [](long) { return "Error(E151) T.TVS 13058" + too_large; }, inc_lines_output},
        {"one_line", "PROGRAM p; VAR x: LONGINT; BEGIN ", "INC(x); ", "END.",
         [](long) { return "Error(E151) T.TVS 1" + too_large; }, inc_lines_output},
        {"one_sum", "PROGRAM p; VAR x: LONGINT;\r\nBEGIN\r\nx = 1", "+1", ";\r\nEND.\r\n",
         [](long) { return "Error(E151) T.TVS 3" + too_large; }, sum_output},
        // A valid program in a sea of comment lines.
        {"comment_lines", "PROGRAM p;\r\n", "{ nothing but a comment on this line }\r\n", "BEGIN\r\nEND.\r\n",
         [](long) { return std::string(); }, [](long) { return empty_program_output(); }},
        {"open_comment", "PROGRAM p;\r\nBEGIN\r\nEND.\r\n{", "comment text\r\n", "",
         [](long n) {
             return "Error(E134) T.TVS " + std::to_string(n + 4) + ": Unecpected end of file, } forgotten\r\n";
         },
         [](long) { return empty_program_output(); }},
        // The literal ends in error at its 1025th character; the blanks after
        // it are skipped and the closing quote opens a literal cut by the line end.
        {"long_string", "PROGRAM p;\r\nBEGIN\r\nWRITE('", " ", "');\r\nEND.\r\n",
         [](long) {
             return std::string("Error(E100) T.TVS 3: Ident too long, max 1024 chars\r\n"
                                "Error(E245) T.TVS 3: Incorrect token\r\n"
                                "Error(E130) T.TVS 3: String over lineend is not allowed\r\n"
                                "Error(E235) T.TVS 4: ')' expected\r\n"
                                "Error(E236) T.TVS 4: ; expected\r\n"
                                "Error(E223) T.TVS 4: END expected\r\n"
                                "Error(E123) T.TVS 5: After final END is a '.' expected\r\n");
         },
         [](long) {
             return PROLOGUE + std::string(ENTRY) + "CALL _print_longint_\r\n\r\n" + PROGRAM_END + runtime_library() +
                    FILE_END;
         }},
    };
}

int count_lines(const std::string& text)
{
    int n = 0;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2)
        ++n;
    return n;
}

struct TMeasured {
    long peak_rss_kb;
    double seconds;
};

// Compiles the case with `bytes` bytes of bodies and checks every result.
TMeasured compile_big(const TBigCase& c, long bytes)
{
    TempDir dir;
    const long n = bytes / static_cast<long>(c.body.size());
    write_repeated(dir.path / "T.TVS", c.head, c.body, n, c.tail);
    const auto start = std::chrono::steady_clock::now();
    const TRun r = run_tavo(dir.path, "T");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const std::string messages = c.messages(n);
    const int errors = count_lines(messages);
    // The token code before message 245 is the code of ERROR.
    const std::string before = messages.find("E245") != std::string::npos ? "1\r\n" : "";
    EXPECT_EQ(r.status, errors == 0 ? 0 : 1) << c.name;
    EXPECT_EQ(r.errors, "") << c.name;
    EXPECT_EQ(r.console, summary(errors, before)) << c.name;
    EXPECT_EQ(read_file(dir.path / "T.ERR"), error_file(messages)) << c.name;
    const std::string expected = c.output(n);
    const std::string actual = read_file(dir.path / "T.NAS");
    EXPECT_EQ(actual.size(), expected.size()) << c.name;
    EXPECT_TRUE(actual == expected) << c.name << ": output file differs";
    return {r.peak_rss_kb, seconds};
}

} // namespace

TEST(Stress, BigInputsInConstantMemory)
{
    const long big = stress_mb() << 20;
    for (const TBigCase& c : big_cases()) {
        const TMeasured small = compile_big(c, 1 << 20);
        const TMeasured large = compile_big(c, big);
        std::printf("%-14s %4ld MB: %6.2f s, peak RSS %ld KB (1 MB: %ld KB)\n", c.name, stress_mb(), large.seconds,
                    large.peak_rss_kb, small.peak_rss_kb);
        EXPECT_LT(large.peak_rss_kb, small.peak_rss_kb + RSS_SLACK_KB) << c.name << ": memory grows with the input";
    }
}

// A million digits or letters: the scanner stops at 64 characters each time,
// and every piece after the first is one more message.
TEST(Stress, MillionCharacterNumberAndIdentifier)
{
    const struct {
        const char* piece;
        const char* message;
    } cases[] = {
        {"1", "Error(E101) T.TVS 3: Number too long, max 64 chars\r\n"},
        {"a", "Error(E100) T.TVS 3: Ident too long, max 64 chars\r\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_repeated(dir.path / "T.TVS", "PROGRAM p; VAR x: LONGINT;\r\nBEGIN\r\nx = ", c.piece, 1000000,
                       ";\r\nEND.\r\n");
        const TRun r = run_tavo(dir.path, "T");
        const std::string piece = c.message;
        const std::string messages = piece + "Error(E245) T.TVS 3: Incorrect token\r\n" + piece +
                                     "Error(E236) T.TVS 3: ; expected\r\n" + piece +
                                     "Error(E223) T.TVS 3: END expected\r\n" + piece +
                                     "Error(E123) T.TVS 3: After final END is a '.' expected\r\n" + piece +
                                     "Error(E874) T.TVS 3: After END. must not stay anything\r\n";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, summary(10, "1\r\n"));
        EXPECT_EQ(read_file(dir.path / "T.ERR"), error_file(messages));
        EXPECT_EQ(read_file(dir.path / "T.NAS"), PROLOGUE + std::string(ENTRY) + "POP DWORD [_label0_]\r\n\r\n" +
                                                     PROGRAM_END + "\r\n\r\n" + data_cell(0) + "\r\n" +
                                                     runtime_library() + FILE_END);
    }
}

namespace {

// One kind of nesting: `open` once per level; `inner` closes the innermost
// level (a statement, or the operand of the innermost parenthesis), `close`
// once per level after it.
struct TNesting {
    const char* name;
    std::string head; // up to the first level, which starts on line 3 (line 1 for CONST)
    std::string open;
    std::string inner;
    std::string close;
    std::string tail;
    std::function<std::string(long level)> text; // output of one open level
    std::string before_levels;                   // output before the first level
};

const std::string var_head = "PROGRAM p; VAR a: LONGINT;\r\nBEGIN\r\n";
const std::string main_start = PROLOGUE + std::string(ENTRY);

std::string compare_a_a()
{
    return "PUSH DWORD [_label0_]\r\nPUSH DWORD [_label0_]\r\n\r\nPOP EBX\r\nPOP EAX\r\nCMP EAX,EBX\r\n";
}

std::vector<TNesting> nestings()
{
    auto n = [](long i) { return std::to_string(i); };
    return {
        {"parentheses", var_head + "a = ", "(", "1", ")", ";\r\nEND.\r\n", [](long) { return ""; }, main_start},
        {"const_parentheses", "PROGRAM p; CONST c = ", "(", "1", ")", ";\r\nBEGIN\r\nEND.\r\n", [](long) { return ""; },
         PROLOGUE},
        {"begin", "PROGRAM p;\r\nBEGIN\r\n", "BEGIN ", "", "END; ", "\r\nEND.\r\n", [](long) { return ""; },
         main_start},
        {"repeat", var_head, "REPEAT ", "", "UNTIL a == a; ", "\r\nEND.\r\n",
         [n](long i) { return "_repstart" + n(i) + "_:\r\n"; }, main_start},
        {"if", var_head, "IF a == a THEN ", "a = 1;", "", "\r\nEND.\r\n",
         [n](long i) {
             return compare_a_a() + "JE _if" + n(i) + "_\r\njmp _else" + n(i) + "_\r\n_if" + n(i) + "_:\r\n";
         },
         main_start},
        {"while", var_head, "WHILE a == a DO ", "a = 1;", "", "\r\nEND.\r\n",
         [n](long i) { return "_repstart" + n(i) + "_:\r\n" + compare_a_a() + "JNE _repend" + n(i) + "_\r\n"; },
         main_start},
        {"for", var_head, "FOR a = 1 TO 2 DO ", "a = 1;", "", "\r\nEND.\r\n",
         [n](long i) {
             return "PUSH DWORD 1\r\nPOP DWORD [_label0_]\r\nPUSH DWORD 2\r\nPOP DWORD [_forvar" + n(i) +
                    "_]\r\n_forloop" + n(i) + "_:\r\nMOV EAX, [_label0_]\r\nCMP EAX,DWORD [_forvar" + n(i) +
                    "_]\r\nJLE _forstart" + n(i) + "_\r\nJMP _forend" + n(i) + "_\r\n_forstart" + n(i) +
                    "_: INC DWORD [_label0_]\r\n";
         },
         main_start},
    };
}

long first_line(const TNesting& k) { return k.head.rfind("PROGRAM p; CONST", 0) == 0 ? 1 : 3; }

std::string nested(const TNesting& k, long levels)
{
    return k.head + repeat(k.open, levels) + k.inner + repeat(k.close, levels) + k.tail;
}

std::string too_deep(long line)
{
    return "Error(E150) T.TVS " + std::to_string(line) + ": Nesting too deep, max 1000 levels\r\n";
}

} // namespace

// 1000 levels of each kind compile; one more is refused with message 150 on
// the line of the level that passes the limit.
TEST(Stress, NestingLimitIsThousandLevels)
{
    for (const TNesting& k : nestings()) {
        const long levels = 1000;
        {
            TempDir dir;
            write_file(dir.path / "T.TVS", nested(k, levels));
            const TRun r = run_tavo(dir.path, "T");
            EXPECT_EQ(r.status, 0) << k.name;
            EXPECT_EQ(r.errors, "") << k.name;
            EXPECT_EQ(read_file(dir.path / "T.ERR"), error_file("")) << k.name;
            if (have_nasm()) {
                EXPECT_GT(assemble(dir.path, "T.NAS", "T.COM"), 0) << k.name << ": does not assemble";
            }
        }
        {
            // Behind 1000 openings the next one is the 1001st level; it stands on line 4.
            TempDir dir;
            const std::string text =
                k.head + repeat(k.open, 1000) + "\r\n" + k.open + k.inner + repeat(k.close, 1001) + k.tail;
            write_file(dir.path / "T.TVS", text);
            const TRun r = run_tavo(dir.path, "T");
            EXPECT_EQ(r.status, 1) << k.name;
            EXPECT_EQ(r.console, abort_console()) << k.name;
            EXPECT_EQ(read_file(dir.path / "T.ERR"), "Compiling ....\r\n" + too_deep(first_line(k) + 1)) << k.name;
        }
    }
}

// A million levels: refused at the 1001st, with the text of the first 1000
// in the output file and nothing after it, and no stack overflow.
TEST(Stress, MillionLevelsOfNesting)
{
    for (const TNesting& k : nestings()) {
        TempDir dir;
        write_repeated(dir.path / "T.TVS", k.head, k.open, 1000000, k.inner + k.tail);
        const TRun r = run_tavo(dir.path, "T");
        EXPECT_EQ(r.status, 1) << k.name;
        EXPECT_EQ(r.errors, "") << k.name;
        EXPECT_EQ(r.console, abort_console()) << k.name;
        EXPECT_EQ(read_file(dir.path / "T.ERR"), "Compiling ....\r\n" + too_deep(first_line(k))) << k.name;
        std::string expected = k.before_levels;
        for (long i = 0; i < 1000; ++i)
            expected += k.text(i);
        EXPECT_TRUE(read_file(dir.path / "T.NAS") == expected) << k.name << ": output file differs";
    }
}

// The deepest program allowed: 1000 statements of every nesting kind in turn
// around an assignment with 1000 levels of parentheses.
TEST(Stress, DeepestProgramCompiles)
{
    const char* opens[] = {"BEGIN ", "IF a == a THEN ", "WHILE a == a DO ", "FOR a = 1 TO 2 DO ", "REPEAT "};
    std::string text = var_head, closing;
    for (int i = 0; i < 1000; ++i) {
        text += opens[i % 5];
        if (i % 5 == 0)
            closing = "END; " + closing;
        if (i % 5 == 4)
            closing = "UNTIL a == a; " + closing;
    }
    text += "a = " + repeat("(", 1000) + "1" + repeat(")", 1000) + "; " + closing + "\r\nEND.\r\n";
    TempDir dir;
    write_file(dir.path / "T.TVS", text);
    const TRun r = run_tavo(dir.path, "T");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.errors, "");
    EXPECT_EQ(read_file(dir.path / "T.ERR"), error_file(""));
    if (have_nasm()) {
        EXPECT_GT(assemble(dir.path, "T.NAS", "T.COM"), 0);
    }
}

// A source that exists but cannot be read is a file that could not be
// opened: fatal message 101, and the output file is not created.
TEST(Stress, SourceThatCannotBeRead)
{
    std::vector<std::function<void(const fs::path&)>> makers = {
        [](const fs::path& p) { fs::create_directory(p); },
        // Reading the first bytes of a process's own memory fails (EIO).
        [](const fs::path& p) { fs::create_symlink("/proc/self/mem", p); },
    };
    if (geteuid() != 0) // permissions do not stop root
        makers.push_back([](const fs::path& p) {
            write_file(p, "PROGRAM p; BEGIN END.\r\n");
            chmod(p.c_str(), 0);
        });
    for (const auto& make : makers) {
        TempDir dir;
        make(dir.path / "T.TVS");
        const TRun r = run_tavo(dir.path, "T");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.errors, "");
        EXPECT_EQ(r.console, abort_console());
        EXPECT_EQ(read_file(dir.path / "T.ERR"), "Compiling ....\r\nFatal(F101) T.TVS: Could not open file\r\n");
        EXPECT_FALSE(fs::exists(dir.path / "T.NAS"));
    }
}
