// Tests of tavo-run on small assembler programs, assembled with nasm at test
// time: the DOS and BIOS services, the ends of a program, the limits, the
// refused images and the processor faults.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "subprocess.h"

using testing_support::Outcome;
using testing_support::visible;

namespace {

const std::string kPrelude = "BITS 16\n"
                             "ORG 100h\n"
                             "%macro putc 1\n"
                             "  mov dl,%1\n"
                             "  mov ah,02h\n"
                             "  int 21h\n"
                             "%endmacro\n"
                             // Reads a line into the record at %1 (function 0Ah).
                             "%macro readline 1\n"
                             "  mov dx,%1\n"
                             "  mov ah,0Ah\n"
                             "  int 21h\n"
                             "%endmacro\n"
                             // Writes the record's count byte, its characters and the byte after them.
                             "%macro dumprec 1\n"
                             "  mov si,%1+1\n"
                             "  mov cl,[si]\n"
                             "  xor ch,ch\n"
                             "  add cx,2\n"
                             "%%next:\n"
                             "  mov dl,[si]\n"
                             "  mov ah,02h\n"
                             "  int 21h\n"
                             "  inc si\n"
                             "  loop %%next\n"
                             "%endmacro\n";

std::string screen_with(const std::vector<std::string>& rows)
{
    std::string text;
    for (size_t i = 0; i < 25; ++i)
        text += (i < rows.size() ? rows[i] : std::string()) + "\r\n";
    return text;
}

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string(NASM_BINARY).empty())
            GTEST_SKIP() << "nasm is not installed";
        dir_ = testing_support::make_temp_dir("tavo-run-test-");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { testing_support::remove_tree(dir_); }

    // Assembles the prelude and `body` into dir/NAME.COM; returns its path.
    std::string assemble(const std::string& body, const std::string& name = "PROG")
    {
        std::string source = dir_ + "/" + name + ".NAS";
        std::string com = dir_ + "/" + name + ".COM";
        testing_support::write_file(source, kPrelude + body + "\n");
        Outcome nasm = testing_support::run({NASM_BINARY, "-f", "bin", source, "-o", com}, dir_);
        EXPECT_EQ(nasm.status, 0) << nasm.err;
        return com;
    }

    Outcome run_com(const std::string& com, const std::string& input, std::vector<std::string> options = {})
    {
        std::vector<std::string> argv{TAVO_RUN_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(com);
        std::string input_file;
        if (!input.empty()) {
            input_file = dir_ + "/input.txt";
            testing_support::write_file(input_file, input);
        }
        return testing_support::run(argv, dir_, input_file);
    }

    Outcome run_asm(const std::string& body, const std::string& input = "", std::vector<std::string> options = {})
    {
        return run_com(assemble(body), input, options);
    }

    // Runs tavo-run killed after `seconds` (status 137 then), so that a run
    // that does not end fails its test instead of hanging it.
    Outcome run_bounded(const std::string& com, std::vector<std::string> options, int seconds = 20)
    {
        std::vector<std::string> argv{"/usr/bin/timeout", "-s", "KILL", std::to_string(seconds), TAVO_RUN_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(com);
        return testing_support::run(argv, dir_);
    }

    std::string dir_;
};

// --- ends of a program -------------------------------------------------

TEST_F(RunnerTest, ProgramEndsWithItsReturnCode)
{
    struct Case {
        const char* body;
        int status;
    } cases[] = {
        {"putc 'x'\nint 20h", 0},
        {"putc 'x'\nret", 0},   // the zero word on the stack leads to INT 20h
        {"putc 'x'\njmp 0", 0}, // INT 20h at the start of the PSP
        {"putc 'x'\nmov ax,4C07h\nint 21h", 7},
        {"putc 'x'\nmov ax,4C00h\nint 21h", 0},
    };
    for (const Case& c : cases) {
        Outcome r = run_asm(c.body);
        EXPECT_EQ(r.status, c.status) << c.body << "\n" << r.err;
        EXPECT_EQ(r.out, "x") << c.body;
        EXPECT_EQ(r.err, "") << c.body;
    }
}

TEST_F(RunnerTest, ProgramStartsInOneSegmentWithPspAndStackAsDosLaysThemOut)
{
    Outcome r = run_asm("push cs\n pop ax\n mov bx,ds\n cmp ax,bx\n jne bad\n mov bx,es\n cmp ax,bx\n jne bad\n"
                        " mov bx,ss\n cmp ax,bx\n jne bad\n putc 'S'\n"
                        " mov bp,sp\n mov bx,sp\n putc bl\n putc bh\n" // SP
                        " mov bx,[bp]\n putc bl\n putc bh\n"           // the word on top of the stack
                        " putc [0]\n putc [1]\n"                       // INT 20h at the start of the PSP
                        " int 20h\n"
                        "bad: putc 'D'\n int 20h");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("S\xFC\xFF\x00\x00\xCD\x20", 7));
}

// --- INT 21h function 02h ----------------------------------------------

TEST_F(RunnerTest, CharacterOutputWritesEveryByteAndReturnsItInAl)
{
    Outcome r = run_asm("putc 'A'\n putc 0\n putc 0FFh\n putc 13\n putc 10\n putc 9\n putc 7\n"
                        " putc 'Q'\n mov dl,al\n mov ah,02h\n int 21h\n int 20h");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible(std::string("A\0\xFF\r\n\t\aQQ", 9)));
}

// --- INT 21h function 0Ah ----------------------------------------------

TEST_F(RunnerTest, BufferedInputFillsTheRecordAndEchoesTheLineAndCr)
{
    Outcome r = run_asm("readline rec\n dumprec rec\n int 20h\nrec: db 10, 0\n times 10 db '?'", "hello\r\nnext\r\n");
    EXPECT_EQ(r.status, 0);
    // The echo of DOS (characters and CR), then the record: count, characters, CR.
    EXPECT_EQ(visible(r.out), visible("hello\r"
                                      "\x05hello\r"));
}

TEST_F(RunnerTest, LinesMayEndWithLfCrLfOrCrAndTheEndOfInputReadsAsAnEmptyLine)
{
    // A line end is echoed as a CR; a read that meets the end of the input
    // echoes only what it read, as DOS does.
    struct Case {
        std::string input;
        std::vector<std::string> lines; // what five reads give
        size_t ended;                   // how many of them read a line end
    } cases[] = {
        {"a\nbb\r\nccc\rdddd", {"a", "bb", "ccc", "dddd", ""}, 3},
        {"x\r\r\ny", {"x", "", "y", "", ""}, 2},
        {"\n\n", {"", "", "", "", ""}, 2},
        {"", {"", "", "", "", ""}, 0},
        {"one\r\n", {"one", "", "", "", ""}, 1},
    };
    std::string body;
    for (int i = 0; i < 5; ++i)
        body += "readline rec\n dumprec rec\n";
    body += "int 20h\nrec: db 20, 0\n times 20 db '?'";
    std::string com = assemble(body);
    for (const Case& c : cases) {
        std::string expected;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const std::string& line = c.lines[i];
            expected += line + (i < c.ended ? "\r" : "") + static_cast<char>(line.size()) + line + "\r";
        }
        Outcome r = run_com(com, c.input);
        EXPECT_EQ(r.status, 0) << visible(c.input);
        EXPECT_EQ(visible(r.out), visible(expected)) << "input: " << visible(c.input);
    }
}

TEST_F(RunnerTest, WithStopAtInputEndAReadThatFindsTheInputUsedUpStopsTheProgram)
{
    // Each read is echoed and its record written, so the output shows how
    // many reads were served before the one that stopped the program; a
    // last line without its line end is still read, and so is an empty line.
    struct Case {
        std::string input;
        std::string output;
    } cases[] = {
        {"", ""},
        {"a\r\nbb", "a\r\x01"
                    "a\r"
                    "bb\x02"
                    "bb\r"},
        {"\n", std::string("\r\0\r", 3)},
        {"one\r\ntwo\r\n", "one\r\x03"
                           "one\r"
                           "two\r\x03"
                           "two\r"},
    };
    std::string body;
    for (int i = 0; i < 3; ++i)
        body += "readline rec\n dumprec rec\n";
    body += "putc '!'\n int 20h\nrec: db 20, 0\n times 20 db '?'";
    std::string com = assemble(body);
    for (const Case& c : cases) {
        std::string screen = dir_ + "/screen.txt";
        Outcome r = run_com(com, c.input, {"--stop-at-input-end", "--screen=" + screen});
        EXPECT_EQ(r.status, 8) << visible(c.input);
        EXPECT_EQ(r.err, "tavo-run: waiting for input\n") << visible(c.input);
        EXPECT_EQ(visible(r.out), visible(c.output)) << "input: " << visible(c.input);
        // The screen is written as after any other end.
        std::string dump = testing_support::read_file(screen);
        size_t rows = 0;
        for (size_t at = dump.find("\r\n"); at != std::string::npos; at = dump.find("\r\n", at + 2))
            ++rows;
        EXPECT_EQ(rows, 25u) << visible(c.input);
    }
    // Three lines are enough: the program ends as it would without the option.
    Outcome r = run_com(com, "1\n2\n3\n", {"--stop-at-input-end"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.back(), '!');
    // Without the option the end of input reads as an empty line, as before.
    EXPECT_EQ(run_com(com, "", {}).status, 0);
}

TEST_F(RunnerTest, FullRecordTakesNoMoreCharactersAndRingsTheBell)
{
    // Capacity 4: three characters and the CR.
    Outcome r = run_asm("readline rec\n dumprec rec\n int 20h\nrec: db 4, 0\n times 4 db '?'", "abcdef\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible("abc\a\a\a\r"
                                      "\x03"
                                      "abc\r"));
}

TEST_F(RunnerTest, BackspaceTakesBackTheLastCharacter)
{
    Outcome r = run_asm("readline rec\n dumprec rec\n int 20h\nrec: db 10, 0\n times 10 db '?'", "\bab\bc\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible("ab\b \bc\r"
                                      "\x02"
                                      "ac\r"));
}

TEST_F(RunnerTest, RecordOfCapacityZeroReadsNothing)
{
    Outcome r =
        run_asm("readline rec\n readline rec2\n dumprec rec2\n int 20h\nrec: db 0, 7\nrec2: db 5, 0\n times 5 db '?'",
                "ab\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible("ab\r"
                                      "\x02"
                                      "ab\r"));
}

TEST_F(RunnerTest, WaitingForInputDoesNotCountForTheTimeLimit)
{
    std::string com = assemble("readline rec\n dumprec rec\n int 20h\nrec: db 5, 0\n times 5 db '?'");
    std::string command =
        "(sleep 1.5; printf 'x\\r\\n') | '" + std::string(TAVO_RUN_BINARY) + "' --time-limit=0.5 '" + com + "'";
    Outcome r = testing_support::run({"/bin/sh", "-c", command}, dir_);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(visible(r.out), visible("x\r"
                                      "\x01x\r"));
}

// --- INT 10h and the screen --------------------------------------------

TEST_F(RunnerTest, VideoModeIsTextMode3WithEightyColumnsOnPage0)
{
    Outcome r = run_asm("mov bh,5\n mov ah,0Fh\n int 10h\n mov [v],ax\n mov [v+2],bh\n"
                        " putc [v]\n putc [v+1]\n putc [v+2]\n int 20h\nv: db 0,0,0");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("\x03\x50\x00", 3));
}

TEST_F(RunnerTest, CursorIsSetAndReadAndFollowsTheCharactersWritten)
{
    // Each `where` stores the cursor (row, column) of page 0.
    Outcome r =
        run_asm("%macro where 0\n mov ah,03h\n mov bh,0\n int 10h\n mov [di],dh\n mov [di+1],dl\n add di,2\n%endmacro\n"
                " mov di,pos\n"
                " mov ah,02h\n mov bh,0\n mov dx,0510h\n int 10h\n where\n" // set row 5, column 16
                " putc 'a'\n putc 'b'\n where\n"                            // two to the right
                " putc 8\n where\n"                                         // BS
                " putc 13\n where\n"                                        // CR: column 0
                " putc 8\n where\n"                                         // BS at column 0 stays
                " putc 10\n where\n"                                        // LF: next row, same column
                " putc 9\n where\n"                                         // TAB to column 8
                " mov cx,72\nfill: putc '-'\n loop fill\n where\n"          // wraps to the next row
                " mov ah,03h\n mov bh,0\n int 10h\n mov [shape],cx\n"
                " mov si,pos\n mov cx,16\nout: putc [si]\n inc si\n loop out\n"
                " putc [shape]\n putc [shape+1]\n int 20h\n"
                "pos: times 16 db 0\nshape: dw 0");
    EXPECT_EQ(r.status, 0);
    std::string positions("\x05\x10"
                          "\x05\x12"
                          "\x05\x11"
                          "\x05\x00"
                          "\x05\x00"
                          "\x06\x00"
                          "\x06\x08"
                          "\x07\x00",
                          16);
    ASSERT_GE(r.out.size(), 18u);
    EXPECT_EQ(visible(r.out.substr(r.out.size() - 18, 16)), visible(positions));
    EXPECT_EQ(visible(r.out.substr(r.out.size() - 2)), visible("\x07\x06")); // cursor shape CX = 0607h
}

TEST_F(RunnerTest, OutputScrollsTheScreenAtTheBottom)
{
    // Thirty lines L00 to L29: the screen keeps L06 to L29 and an empty last row.
    std::string body = " mov bl,'0'\n mov bh,'0'\n mov cx,30\nline: putc 'L'\n putc bh\n putc bl\n putc 13\n putc 10\n"
                       " inc bl\n cmp bl,'9'+1\n jne same\n mov bl,'0'\n inc bh\nsame: loop line\n int 20h";
    Outcome r = run_asm(body, "", {"--screen=screen.txt"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> rows;
    for (int i = 6; i < 30; ++i)
        rows.push_back("L" + std::to_string(i / 10) + std::to_string(i % 10));
    EXPECT_EQ(visible(testing_support::read_file(dir_ + "/screen.txt")), visible(screen_with(rows)));
    EXPECT_EQ(r.out.size(), 30u * 5u);
}

TEST_F(RunnerTest, ScrollFunctionClearsOrScrollsAWindow)
{
    std::string body =
        // rows 0 to 3: "AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD"
        " mov bl,'A'\nrow: mov cx,8\ncol: putc bl\n loop col\n putc 13\n putc 10\n inc bl\n cmp bl,'E'\n jne row\n"
        " mov ax,0600h\n mov bh,07h\n mov cx,0102h\n mov dx,0203h\n int 10h\n" // clear rows 1-2, columns 2-3
        " mov ax,0601h\n mov bh,07h\n mov cx,0000h\n mov dx,034Fh\n int 10h\n" // rows 0-3 up by one
        " int 20h";
    Outcome r = run_asm(body, "", {"--screen"});
    EXPECT_EQ(r.status, 0);
    std::string output = "AAAAAAAA\r\nBBBBBBBB\r\nCCCCCCCC\r\nDDDDDDDD\r\n";
    EXPECT_EQ(visible(r.out), visible(output + "--- the final 80 x 25 screen ---\r\n" +
                                      screen_with({"BB  BBBB", "CC  CCCC", "DDDDDDDD"})));
}

TEST_F(RunnerTest, WindowsAndCellsAreWhereTheyBelongAfterTheScreenScrolledManyTimes)
{
    // Sixty lines L00 to L59 (36 scrolls: rows 0 to 23 show L36 to L59),
    // rows 0-3 up by one, column 1 of rows 1-2 cleared, and "A" with the
    // cursor at row 0, column 100 (row 1, column 20).
    std::string body = " mov bl,'0'\n mov bh,'0'\n mov cx,60\nline: putc 'L'\n putc bh\n putc bl\n putc 13\n putc 10\n"
                       " inc bl\n cmp bl,'9'+1\n jne same\n mov bl,'0'\n inc bh\nsame: loop line\n"
                       " mov ax,0601h\n mov bh,07h\n mov cx,0000h\n mov dx,034Fh\n int 10h\n"
                       " mov ax,0600h\n mov bh,07h\n mov cx,0101h\n mov dx,0201h\n int 10h\n"
                       " mov ah,02h\n mov bh,0\n mov dx,0064h\n int 10h\n putc 'A'\n int 20h";
    Outcome r = run_asm(body, "", {"--screen=screen.txt"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> rows = {"L37", "L 8" + std::string(17, ' ') + "A", "L 9", ""};
    for (int i = 40; i < 60; ++i)
        rows.push_back("L" + std::to_string(i));
    EXPECT_EQ(visible(testing_support::read_file(dir_ + "/screen.txt")), visible(screen_with(rows)));
}

TEST_F(RunnerTest, ClearingTheWholeScreenUsesTheGivenCorners)
{
    std::string body = " putc 'x'\n mov ax,0600h\n mov bh,07h\n xor cx,cx\n mov dx,184Fh\n int 10h\n"
                       " mov ah,02h\n mov bh,0\n mov dx,0203h\n int 10h\n putc 'y'\n int 20h";
    Outcome r = run_asm(body, "", {"--screen"});
    EXPECT_EQ(r.status, 0);
    // The screen follows the program's output on a line of its own, under a heading.
    EXPECT_EQ(visible(r.out), visible("xy\r\n--- the final 80 x 25 screen ---\r\n" + screen_with({"", "", "   y"})));
}

TEST_F(RunnerTest, ACursorBeyondColumn79WritesWhereTheBiosPutsIt)
{
    // The BIOS writes at cell row * 80 + column of the page: row 0, column
    // 100 is row 1, column 20; row 20, column 255 is row 23, column 15, after
    // which the column (a byte) starts again at 0 on row 20. Cells beyond
    // the last row are not shown.
    std::string body = "%macro at 2\n mov ah,02h\n mov bh,0\n mov dh,%1\n mov dl,%2\n int 10h\n%endmacro\n"
                       " at 0,100\n putc 'A'\n putc 'B'\n"
                       " mov ah,03h\n mov bh,0\n int 10h\n mov [pos],dx\n"
                       " at 20,255\n putc 'C'\n putc 'D'\n"
                       " at 24,100\n putc 'E'\n at 30,0\n putc 'F'\n"
                       " putc [pos+1]\n putc [pos]\n int 20h\npos: dw 0";
    Outcome r = run_asm(body, "", {"--screen=screen.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible(std::string("ABCDEF\x00\x66", 8))); // and the cursor at row 0, column 102
    std::vector<std::string> rows(24);
    rows[1] = std::string(20, ' ') + "AB";
    rows[20] = "D";
    rows[23] = std::string(15, ' ') + "C";
    EXPECT_EQ(visible(testing_support::read_file(dir_ + "/screen.txt")), visible(screen_with(rows)));
}

TEST_F(RunnerTest, ScreenCursorAddsTheCursorsPlaceAfterTheScreen)
{
    // Two lines and "xyz" on the third; then the cursor set to row 4,
    // column 70 on page 0, as GOTOXY does.
    std::string body =
        " putc 'a'\n putc 13\n putc 10\n putc 'b'\n putc 13\n putc 10\n putc 'x'\n putc 'y'\n putc 'z'\n";
    Outcome r = run_asm(body + " int 20h", "", {"--screen", "--screen-cursor"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(r.out), visible("a\r\nb\r\nxyz\r\n--- the final 80 x 25 screen ---\r\n" +
                                      screen_with({"a", "b", "xyz"}) + "cursor 2 3\r\n"));
    std::string file = dir_ + "/screen.txt";
    r = run_asm(body + " mov ah,02h\n mov bh,0\n mov dx,0446h\n int 10h\n int 20h", "",
                {"--screen=" + file, "--screen-cursor"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(visible(testing_support::read_file(file)), visible(screen_with({"a", "b", "xyz"}) + "cursor 4 70\r\n"));
}

TEST_F(RunnerTest, ScreenShowsTheEchoOfBufferedInput)
{
    Outcome r =
        run_asm("readline rec\n putc '!'\n int 20h\nrec: db 9, 0\n times 9 db 0", "abc\r\n", {"--screen=screen.txt"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "abc\r!");
    // The echoed CR returns to column 0, so "!" is written over the "a".
    EXPECT_EQ(visible(testing_support::read_file(dir_ + "/screen.txt")), visible(screen_with({"!bc"})));
}

// --- divide errors -------------------------------------------------------

TEST_F(RunnerTest, DivideErrorEndsTheProgramWithDivideOverflow)
{
    const char* divisions[] = {
        "xor bx,bx\n div bx",                              // by zero
        "mov eax,80000000h\n cdq\n mov ebx,-1\n idiv ebx", // quotient too large
        "mov ax,0FFFFh\n mov bl,1\n div bl",               // quotient beyond AL
    };
    for (const char* division : divisions) {
        Outcome r =
            run_asm(std::string("putc 'x'\n ") + division + "\n putc 'y'\n int 20h", "", {"--screen=screen.txt"});
        EXPECT_EQ(r.status, 4) << division;
        EXPECT_EQ(r.out, "x") << division;
        EXPECT_EQ(r.err, "Divide overflow\n") << division;
        EXPECT_EQ(visible(testing_support::read_file(dir_ + "/screen.txt")),
                  visible(screen_with({"xDivide overflow"})));
    }
}

// --- what is not serviced, and processor faults ---------------------------

TEST_F(RunnerTest, InterruptOrFunctionNotServicedEndsTheProgramNamingIt)
{
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"mov ah,09h\n int 21h", "tavo-run: INT 21h function 09h is not serviced (at offset 0102h)\n"},
        {"mov ah,0Eh\n int 10h", "tavo-run: INT 10h function 0Eh is not serviced (at offset 0102h)\n"},
        {"mov ah,00h\n int 16h", "tavo-run: INT 16h is not serviced (at offset 0102h)\n"},
        {"nop\n int3", "tavo-run: INT 03h is not serviced (at offset 0101h)\n"},
        // Unicorn raises the invalid-opcode exception for it, which is still the program's INT 06h.
        {"nop\n int 06h", "tavo-run: INT 06h is not serviced (at offset 0101h)\n"},
    };
    for (const Case& c : cases) {
        Outcome r = run_asm(c.body);
        EXPECT_EQ(r.status, 5) << c.body;
        EXPECT_EQ(r.err, c.message) << c.body;
    }
}

TEST_F(RunnerTest, ProcessorFaultsEndTheProgramWithAClearMessage)
{
    const char* kPastTheEnd = "tavo-run: the program ran past the end of its 64 KiB segment\n";
    struct Case {
        const char* body;
        const char* message;
    } cases[] = {
        {"ud2", "tavo-run: invalid instruction at offset 0100h (bytes 0F 0B 00 00)\n"},
        {"mov ax,[0FFFFh]", "tavo-run: memory access outside the program's 64 KiB segment at offset 0100h\n"},
        // The offset is the faulting instruction's, not that of the block it is part of.
        {"times 7 nop\n mov ax,[0FFFFh]",
         "tavo-run: memory access outside the program's 64 KiB segment at offset 0107h\n"},
        {"nop\n nop\n mov [0FFFFh],eax",
         "tavo-run: memory access outside the program's 64 KiB segment at offset 0102h\n"},
        {"mov ax,0B800h\n mov es,ax\n nop\n mov [es:0],al",
         "tavo-run: memory access outside the program's 64 KiB segment at offset 0106h\n"},
        {"mov sp,1\n push ax", "tavo-run: memory access outside the program's 64 KiB segment at offset 0103h\n"},
        {"jmp 2000h:0010h", "tavo-run: the program jumped outside its 64 KiB segment (to 2000:0010h)\n"},
        {"cli\n hlt", "tavo-run: the program halted the processor with interrupts disabled (HLT at offset 0101h)\n"},
        // Whatever the last instruction before offset 10000h is, the program does not go on at offset 0.
        {"mov bx,0FFF0h\n jmp bx", kPastTheEnd},                                        // zero bytes up to the end
        {"mov byte [0FFFFh],90h\n mov bx,0FFFFh\n jmp bx", kPastTheEnd},                // NOP at FFFFh
        {"mov byte [0FFFFh],0F4h\n sti\n mov bx,0FFFFh\n jmp bx", kPastTheEnd},         // HLT at FFFFh, resumed
        {"mov word [0FFFEh],21CDh\n mov ah,02h\n mov bx,0FFFEh\n jmp bx", kPastTheEnd}, // INT 21h at FFFEh
        {"mov word [0FFFEh],0B8h\n mov bx,0FFFEh\n jmp bx", kPastTheEnd},               // MOV AX,imm16 across the end
    };
    for (const Case& c : cases) {
        Outcome r = run_asm(c.body);
        EXPECT_EQ(r.status, 7) << c.body;
        EXPECT_EQ(r.err, c.message) << c.body;
    }
}

TEST_F(RunnerTest, HaltWithInterruptsEnabledGoesOn)
{
    Outcome r = run_asm("sti\n hlt\n putc 'h'\n int 20h");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "h");
}

// --- limits --------------------------------------------------------------

TEST_F(RunnerTest, TimeLimitEndsAProgramThatRunsForever)
{
    Outcome r = run_asm("putc 'x'\nforever: jmp forever", "", {"--time-limit=0.5"});
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "x");
    EXPECT_EQ(r.err, "tavo-run: time limit of 0.5 s reached: the program was stopped at offset 0106h\n");
}

TEST_F(RunnerTest, TimeLimitsAreFiniteNumbersOfSecondsUpToAMillion)
{
    std::string ends = assemble("int 20h");
    std::string forever = assemble("forever: jmp forever", "LOOP");
    struct Case {
        const char* limit;
        int status; // 0: accepted (the program ends); 6: the limit stops the loop at once; 2: refused
    } cases[] = {
        {"1000000", 0}, {"0", 0},     {"0.5", 0}, {"1e-3", 6},     {"1e-400", 6}, {"1000000.5", 2},
        {"1e400", 2},   {"9.3e9", 2}, {"inf", 2}, {"infinity", 2}, {"nan", 2},    {"-1", 2},
        {"-0", 2},      {"0x10", 2},  {"", 2},    {"5s", 2},
    };
    for (const Case& c : cases) {
        std::string option = std::string("--time-limit=") + c.limit;
        Outcome r = run_bounded(c.status == 6 ? forever : ends, {option}, 10);
        EXPECT_EQ(r.status, c.status) << option << "\n" << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("--time-limit"), std::string::npos) << option << "\n" << r.err;
        }
    }
    Outcome too_large = run_bounded(ends, {"--time-limit=1e400"});
    EXPECT_EQ(too_large.err, "tavo-run: --time-limit is at most 1000000 seconds (0: no limit)\n");
}

TEST_F(RunnerTest, TinyTimeLimitsHoldInEveryRun)
{
    // The limit runs out before the processor starts, or between a HLT and
    // the start that follows it: the stop must not be lost.
    struct Case {
        const char* body;
        const char* limit;
    } cases[] = {
        {"forever: jmp forever", "--time-limit=0.000001"},
        {"forever: jmp forever", "--time-limit=0.00001"},
        {"forever: sti\n hlt\n jmp forever", "--time-limit=0.00001"},
    };
    for (const Case& c : cases) {
        std::string com = assemble(c.body);
        for (int run = 0; run < 40; ++run) {
            Outcome r = run_bounded(com, {c.limit}, 10);
            ASSERT_EQ(r.status, 6) << c.body << " " << c.limit << ", run " << run << "\n" << r.err;
        }
    }
}

TEST_F(RunnerTest, InstructionLimitEndsAProgramThatRunsTooLong)
{
    std::string loop = "again: inc ax\n jmp again";
    Outcome r = run_asm(loop, "", {"--max-instructions", "1000"});
    EXPECT_EQ(r.status, 6);
    EXPECT_NE(r.err.find("tavo-run: instruction limit of 1000 reached"), std::string::npos) << r.err;
    Outcome in_time = run_asm("nop\n nop\n int 20h", "", {"--max-instructions=3"});
    EXPECT_EQ(in_time.status, 0) << in_time.err;
}

// --- output that cannot be written ----------------------------------------

TEST_F(RunnerTest, OutputToAReaderThatWentAwayStopsTheProgram)
{
    // The program writes forever; `head` takes ten bytes and leaves. With
    // SIGPIPE at its default and ignored, tavo-run stops at the failed write.
    std::string com = assemble("again: putc 'x'\n jmp again");
    for (const char* trap : {"", "trap '' PIPE; "}) {
        std::string command = std::string(trap) + "/usr/bin/timeout -s KILL 20 '" + TAVO_RUN_BINARY + "' '" + com +
                              "' 2>err.txt | head -c 10 > out.txt; exit ${PIPESTATUS[0]}";
        Outcome r = testing_support::run({"/bin/bash", "-c", command}, dir_);
        EXPECT_EQ(r.status, 1) << trap;
        EXPECT_EQ(testing_support::read_file(dir_ + "/out.txt"), "xxxxxxxxxx") << trap;
        EXPECT_EQ(testing_support::read_file(dir_ + "/err.txt"),
                  "tavo-run: cannot write to standard output (Broken pipe): the program was stopped\n")
            << trap;
    }
}

// --- images --------------------------------------------------------------

TEST_F(RunnerTest, FilesThatCannotBeComImagesAreRefused)
{
    testing_support::write_file(dir_ + "/EMPTY.COM", "");
    testing_support::write_file(dir_ + "/BIG.COM", std::string(65281, '\x90'));
    std::string largest(65280, '\0');
    largest[0] = '\xCD'; // INT 20h
    largest[1] = '\x20';
    testing_support::write_file(dir_ + "/LARGEST.COM", largest);
    ASSERT_EQ(mkfifo((dir_ + "/FIFO.COM").c_str(), 0600), 0);
    struct Case {
        std::string file;
        int status;
        std::string message;
    } cases[] = {
        {dir_ + "/MISSING.COM", 3, "tavo-run: cannot open '" + dir_ + "/MISSING.COM': No such file or directory\n"},
        {dir_ + "/EMPTY.COM", 3, "tavo-run: '" + dir_ + "/EMPTY.COM' is empty: not a .COM program\n"},
        {dir_ + "/BIG.COM", 3,
         "tavo-run: '" + dir_ + "/BIG.COM' holds more than 65280 bytes: too large for a .COM program\n"},
        {dir_, 3, "tavo-run: '" + dir_ + "' is a directory, not a .COM program\n"},
        // Opening a FIFO that no one writes would wait for ever.
        {dir_ + "/FIFO.COM", 3, "tavo-run: '" + dir_ + "/FIFO.COM' is a FIFO, not a .COM program\n"},
        {"/dev/zero", 3, "tavo-run: '/dev/zero' is a device, not a .COM program\n"},
        {dir_ + "/LARGEST.COM", 0, ""},
    };
    for (const Case& c : cases) {
        Outcome r = run_bounded(c.file, {}, 10);
        EXPECT_EQ(r.status, c.status) << c.file;
        EXPECT_EQ(r.err, c.message) << c.file;
        EXPECT_EQ(r.out, "") << c.file;
    }
}

TEST_F(RunnerTest, CommandLineMistakesGiveTheUsageStatus)
{
    std::string com = assemble("int 20h");
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{{},
                                                                               {"--bogus", com},
                                                                               {com, com},
                                                                               {"--time-limit=soon", com},
                                                                               {"--max-instructions", "-5", com},
                                                                               {"--screen-cursor", com}}) {
        std::vector<std::string> argv{TAVO_RUN_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        Outcome r = testing_support::run(argv, dir_);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
        EXPECT_FALSE(r.err.empty());
    }
}

// --- the store path ------------------------------------------------------

TEST_F(RunnerTest, CodeThatRewritesItselfRunsItsNewInstructions)
{
    // The routine runs once, its immediate operand is changed, and it runs
    // again: where the image lies, copied high into the segment, and copied
    // next to the stack, where a PUSH changes it.
    std::string body =
        " call show\n mov byte [show+1],'B'\n call show\n"
        " mov si,show\n mov di,0F000h\n mov cx,8\n rep movsb\n"
        " call 0F000h\n mov byte [0F001h],'C'\n call 0F000h\n"
        " mov si,show\n mov di,0FF00h\n mov cx,8\n rep movsb\n"
        " call 0FF00h\n mov bx,sp\n mov sp,0FF03h\n push word 0B444h\n mov sp,bx\n call 0FF00h\n int 20h\n"
        "show: mov dl,'A'\n mov ah,02h\n int 21h\n ret";
    for (const char* option : {"--time-limit=60", "--no-fast-stores"}) {
        Outcome r = run_asm(body, "", {option});
        EXPECT_EQ(r.status, 0) << option;
        EXPECT_EQ(r.out, "ABBCBD") << option;
    }
}

TEST_F(RunnerTest, CodeRewrittenAtRandomRunsAsRewritten)
{
    // Sixteen copies of a routine that writes one character: in the image's
    // own page, in pages of their own and next to the stack. Three thousand
    // steps call one or change the character of one, by MOV, STOSB, PUSH or a
    // misaligned dword store; the output must follow every change.
    const std::vector<std::string> bases = {"area+0",  "area+8",  "area+16", "area+24", "area+32", "area+40",
                                            "area+48", "area+56", "7000h",   "7100h",   "7200h",   "7300h",
                                            "0FE00h",  "0FE10h",  "0FE20h",  "0FE30h"};
    std::string body = "jmp start\ntmpl: db 0B2h, 0, 0B4h, 02h, 0CDh, 21h, 0C3h, 90h\narea: times 64 db 90h\nstart:\n";
    std::vector<char> shown(bases.size());
    for (size_t i = 0; i < bases.size(); ++i) {
        shown[i] = static_cast<char>('a' + i);
        body += "mov si,tmpl\n mov di," + bases[i] + "\n mov cx,8\n rep movsb\n mov byte [" + bases[i] + "+1]," +
                std::to_string(shown[i]) + "\n";
    }
    std::string expected;
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int step = 0; step < 3000; ++step) {
        size_t r = next(static_cast<uint32_t>(bases.size()));
        const std::string at = "(" + bases[r] + "+1)";
        if (next(2) == 0) {
            body += "call " + bases[r] + "\n";
            expected += shown[r];
            continue;
        }
        int c = 33 + static_cast<int>(next(94));
        shown[r] = static_cast<char>(c);
        switch (next(4)) {
        case 0: body += "mov byte [" + at + "]," + std::to_string(c) + "\n"; break;
        case 1: body += "mov di," + at + "\n mov al," + std::to_string(c) + "\n stosb\n"; break;
        case 2:
            body += "mov bx,sp\n mov sp," + at + "+2\n push word " + std::to_string(0xB400 | c) + "\n mov sp,bx\n";
            break;
        default:
            body += "mov eax,[" + at + "-1]\n and eax,0FFFF00FFh\n or eax," + std::to_string(c << 8) + "\n mov [" + at +
                    "-1],eax\n";
        }
    }
    body += "int 20h";
    std::string com = assemble(body);
    for (std::vector<std::string> options :
         {std::vector<std::string>{}, std::vector<std::string>{"--no-fast-stores"}}) {
        Outcome r = run_com(com, "", options);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected) << testing::PrintToString(options);
    }
}

TEST_F(RunnerTest, CodeRewrittenInEveryRoundKeepsMemoryBounded)
{
    // Each round patches the first instruction of a block of 400 and calls
    // it, so the block is translated again every time: 4000 rounds make
    // about 200 MiB of host code, far more than the translation cache
    // holds. The block adds its patched byte 400 times to a dword, which
    // the program prints in hex: 400 times the sum of the low bytes of the
    // round counters 4000 down to 1.
    std::string body = " mov si,sum\n mov cx,4000\n"
                       "round: mov [block+1],cl\n xor eax,eax\n push cx\n call block\n pop cx\n loop round\n"
                       " mov ebx,[sum]\n mov cx,8\n"
                       "digit: rol ebx,4\n mov dl,bl\n and dl,0Fh\n add dl,'0'\n cmp dl,'9'\n jbe show\n add dl,7\n"
                       "show: mov ah,02h\n int 21h\n loop digit\n int 20h\n"
                       "block: mov al,0\n times 400 add [si],eax\n ret\n"
                       "sum: dd 0";
    uint32_t sum = 0;
    for (uint32_t counter = 4000; counter >= 1; --counter)
        sum += 400 * (counter & 0xFF);
    char expected[9];
    std::snprintf(expected, sizeof expected, "%08X", sum);
    std::string com = assemble(body);
    // In a sanitizer build the memory that Unicorn frees (a page collection
    // for every store, without the fast store path) would wait in ASan's
    // quarantine and count as well.
    const char* asan = std::getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0").c_str(), 1);
    for (std::vector<std::string> options :
         {std::vector<std::string>{"--stats"}, std::vector<std::string>{"--stats", "--no-fast-stores"}}) {
        Outcome r = run_bounded(com, options, 60);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, expected);
        double peak = 0;
        unsigned long long flushes = 0;
        size_t at = r.err.find("peak memory ");
        ASSERT_NE(at, std::string::npos) << r.err;
        ASSERT_EQ(
            std::sscanf(r.err.c_str() + at, "peak memory %lf MiB, translation cache flushed %llu", &peak, &flushes), 2)
            << r.err;
        EXPECT_LT(peak, 100.0) << r.err;
        EXPECT_GE(flushes, 4u) << r.err;
    }
}

TEST_F(RunnerTest, FastAndUnicornsOwnStoresGiveTheSameResults)
{
    // A checksum over stack traffic with dword pushes, aligned and not.
    std::string body = " mov ecx,20000\n xor ebx,ebx\nmore: push ecx\n push word 3\n pop ax\n pop edx\n"
                       " add ebx,edx\n rol ebx,3\n mov [cell],ebx\n xor ebx,[cell+1]\n loop more\n"
                       " mov cx,4\nshow: mov dl,bl\n and dl,0Fh\n add dl,'A'\n mov ah,02h\n int 21h\n shr ebx,4\n loop "
                       "show\n int 20h\n"
                       "cell: dd 0, 0";
    std::string com = assemble(body);
    Outcome fast = run_com(com, "");
    Outcome own = run_com(com, "", {"--no-fast-stores"});
    EXPECT_EQ(fast.status, 0);
    EXPECT_EQ(own.status, 0);
    EXPECT_EQ(fast.out.size(), 4u);
    EXPECT_EQ(fast.out, own.out);
}

// --- on a terminal -------------------------------------------------------

// tavo-run on a new pseudo terminal of `rows` x `columns` (0 x 0: one that
// does not tell its size), with its standard output and, when `input_too`,
// its standard input on it.
struct OnPty {
    pid_t pid = -1;
    int master = -1;
    int slave = -1;
    std::string seen; // what tavo-run wrote to the terminal

    OnPty(const std::string& com, unsigned short rows, unsigned short columns, bool input_too)
    {
        winsize size{rows, columns, 0, 0};
        if (openpty(&master, &slave, nullptr, nullptr, &size) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_RDONLY);
            dup2(input_too ? slave : null, 0);
            dup2(slave, 1);
            close(master);
            execl(TAVO_RUN_BINARY, TAVO_RUN_BINARY, com.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~OnPty()
    {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        close(master);
        close(slave);
    }

    // Reads what comes for up to `ms` milliseconds of quiet, or until the end.
    void read_for(int ms)
    {
        char buf[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, ms) <= 0)
                return;
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                return;
            seen.append(buf, static_cast<size_t>(n));
        }
    }

    // Reads until tavo-run has ended (up to 60 s), keeping the time of each
    // read in seconds, and gives its status.
    int read_to_the_end(std::vector<double>& times)
    {
        const auto start = std::chrono::steady_clock::now();
        int status = 0;
        bool ended = false;
        char buf[4096];
        for (int quiet = 0; quiet < 600;) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) {
                if (ended)
                    break;
                ended = waitpid(pid, &status, WNOHANG) == pid;
                quiet = ended ? quiet : quiet + 1;
                continue;
            }
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            seen.append(buf, static_cast<size_t>(n));
            times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        }
        if (ended)
            pid = -1;
        return status;
    }

    // Waits (up to 10 s) until a line is read key by key: the terminal's
    // own echo and line editing are off.
    bool reading_key_by_key()
    {
        for (int i = 0; i < 1000; ++i) {
            termios modes{};
            if (tcgetattr(slave, &modes) == 0 && !(modes.c_lflag & ICANON))
                return true;
            read_for(10);
        }
        return false;
    }

    int wait_status()
    {
        int status = 0;
        for (int i = 0; i < 1000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            read_for(10);
        read_for(50);
        pid = -1;
        return status;
    }
};

TEST_F(RunnerTest, OnATerminalTheScreenIsDrawnAtFixedPlacesInTheAlternateScreen)
{
    // Cursor to row 2, column 3; a read (the input is at its end); "x" and
    // the glyph of B3h and a line feed; a read; the whole screen cleared;
    // the end of the run. The frame rule: the screen is drawn in frames, at
    // most 60 a second, each with what changed since the one before; the
    // last change is always drawn, also when the program goes quiet or
    // ends; what the program wrote is drawn at once before it reads input,
    // and so is the echo of each key. So these are the bytes whatever
    // frames the frame thread drew in between.
    std::string com = assemble(" mov ah,02h\n mov bh,0\n mov dx,0203h\n int 10h\n readline rec\n"
                               " putc 'x'\n putc 0B3h\n putc 10\n readline rec\n"
                               " mov ax,0600h\n mov bh,07h\n xor cx,cx\n mov dx,184Fh\n int 10h\n int 20h\n"
                               "rec: db 5, 0\n times 5 db 0");
    for (unsigned short rows : {0, 25}) { // a terminal that does not tell its size counts as 80 x 25
        OnPty run(com, rows, rows == 0 ? 0 : 80, false);
        ASSERT_GT(run.pid, 0);
        int status = run.wait_status();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(visible(run.seen),
                  visible("\x1b[?1049h\x1b[?7l\x1b[1;25r\x1b[2J"  // alternate screen, no wrap, 25 rows
                          "\x1b[3;4H"                             // the cursor set, drawn before the read
                          "x\xe2\x94\x82\x1b[4;6H"                // before the second read
                          "\x1b[2J\x1b[4;6H"                      // cleared, the last frame
                          "\x1b[r\x1b[?7h\x1b[?25h\x1b[?1049l")); // the terminal's own screen, blank
    }
}

TEST_F(RunnerTest, OnATerminalTheScreenIsDrawnAtMostSixtyTimesASecond)
{
    // 200,000 characters, each at a place of its own (a screen change for
    // every interrupt). Each frame is one small write, so the reader sees
    // at most one piece of output per frame, at least 1/60 s apart, and one
    // more for the last frame at the end.
    std::string com = assemble(" mov si,40000\n"
                               "again: mov di,5\n"
                               "place: mov ah,02h\n mov bh,0\n mov dx,di\n mov dh,dl\n int 10h\n"
                               " mov dx,si\n and dl,7\n add dl,'0'\n mov ah,02h\n int 21h\n"
                               " dec di\n jnz place\n dec si\n jnz again\n int 20h");
    OnPty run(com, 25, 80, false);
    ASSERT_GT(run.pid, 0);
    std::vector<double> reads;
    int status = run.read_to_the_end(reads);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GE(reads.size(), 2u);
    const double seconds = reads.back() - reads.front();
    EXPECT_LE(static_cast<double>(reads.size()), seconds * 60 + 3) << reads.size() << " pieces in " << seconds << " s";
    // The terminal's own screen comes back with the final screen (a line
    // end on the terminal is CR CR LF): a "1" in each of rows 1 to 5.
    EXPECT_NE(run.seen.find("\x1b[?1049l\r\r\n 1\r\r\n  1\r\r\n   1\r\r\n    1\r\r\n     1\r\r\n"), std::string::npos);
}

TEST_F(RunnerTest, OnATerminalWhatTheProgramWroteIsDrawnWhenItGoesQuiet)
{
    // A word without a line end, and then a loop that never ends: the frame
    // after the change draws it while the program still runs.
    std::string com = assemble(" putc 'q'\n putc 'u'\n putc 'i'\n putc 'e'\n putc 't'\nspin: jmp spin");
    OnPty run(com, 25, 80, false);
    ASSERT_GT(run.pid, 0);
    for (int i = 0; i < 100 && run.seen.find("quiet") == std::string::npos; ++i)
        run.read_for(100);
    EXPECT_NE(run.seen.find("\x1b[2J\x1b[1;1Hquiet"), std::string::npos) << visible(run.seen);
    EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "the program still runs";
}

TEST_F(RunnerTest, OnATerminalTheLastFrameIsDrawnWhenTheProgramEndsAtOnce)
{
    // A run over before the frame thread could draw: its screen is still
    // drawn, as the last frame, and shown again on the terminal's own
    // screen after the run (a line end there is CR CR LF), once, with and
    // without a line end of its own.
    for (const char* body : {" putc '4'\n putc '2'\n int 20h", " putc '4'\n putc '2'\n putc 13\n putc 10\n int 20h"}) {
        OnPty run(assemble(body), 25, 80, false);
        ASSERT_GT(run.pid, 0);
        int status = run.wait_status();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << body;
        const std::string leave = "\x1b[r\x1b[?7h\x1b[?25h\x1b[?1049l";
        EXPECT_NE(run.seen.find("\x1b[2J\x1b[1;1H42"), std::string::npos) << visible(run.seen);
        EXPECT_EQ(run.seen.size() - run.seen.rfind(leave), leave.size() + 5) << visible(run.seen);
        EXPECT_EQ(run.seen.substr(run.seen.size() - 5), "42\r\r\n") << visible(run.seen);
        EXPECT_EQ(run.seen.find("\x1b[?1049h"), run.seen.rfind("\x1b[?1049h")) << "drawn once: " << visible(run.seen);
    }
}

TEST_F(RunnerTest, OnATerminalEachKeyIsEchoedWhileTheLineIsRead)
{
    // A read of up to 5 characters; "ab" typed and no line end yet: the
    // echo is on the screen while the program still waits for the line.
    std::string com = assemble(" readline rec\n int 20h\nrec: db 5, 0\n times 5 db 0");
    OnPty run(com, 25, 80, true);
    ASSERT_GT(run.pid, 0);
    ASSERT_TRUE(run.reading_key_by_key());
    ASSERT_EQ(write(run.master, "ab", 2), 2);
    for (int i = 0; i < 100 && run.seen.find("ab") == std::string::npos; ++i)
        run.read_for(100);
    EXPECT_NE(run.seen.find("\x1b[2J\x1b[1;1Hab"), std::string::npos) << visible(run.seen);
    EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "the program still reads";
}

TEST_F(RunnerTest, ASignalThatEndsTavoRunPutsTheTerminalBack)
{
    std::string com = assemble("putc 'x'\n readline rec\n int 20h\nrec: db 5, 0\n times 5 db 0");
    for (int signal_number : {SIGUSR1, SIGALRM, SIGTERM, SIGHUP, SIGINT, SIGUSR2, SIGVTALRM}) {
        OnPty run(com, 25, 80, true);
        ASSERT_GT(run.pid, 0);
        ASSERT_TRUE(run.reading_key_by_key()) << signal_number;
        kill(run.pid, signal_number);
        int status = run.wait_status();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << signal_number;
        termios modes{};
        ASSERT_EQ(tcgetattr(run.slave, &modes), 0);
        EXPECT_TRUE((modes.c_lflag & ICANON) && (modes.c_lflag & ECHO)) << signal_number;
        const std::string leave = "\x1b[r\x1b[?7h\x1b[?25h\x1b[?1049l";
        ASSERT_GE(run.seen.size(), leave.size()) << signal_number;
        EXPECT_EQ(visible(run.seen.substr(run.seen.size() - leave.size())), visible(leave)) << signal_number;
    }
}

// A real terminal: tmux, on its own server, with a window of the size asked for.
class Tmux {
public:
    Tmux(const std::string& dir, const std::string& command, int columns, int rows)
        : dir_(dir), socket_("tavo-run-test-" + std::to_string(getpid()) + "-" + std::to_string(columns))
    {
        started_ =
            tmux({"new-session", "-d", "-s", "t", "-x", std::to_string(columns), "-y", std::to_string(rows), command})
                .status == 0;
    }
    ~Tmux() { tmux({"kill-server"}); }
    bool started() const { return started_; }

    // The window's lines, without trailing blanks.
    std::vector<std::string> lines()
    {
        std::vector<std::string> result;
        std::string text = tmux({"capture-pane", "-p", "-t", "t"}).out;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string line = text.substr(start, end - start);
            line.erase(line.find_last_not_of(' ') + 1);
            result.push_back(line);
        }
        return result;
    }

    // Waits (up to 10 s) until some line of the window is `line`.
    bool shows(const std::string& line)
    {
        for (int i = 0; i < 200; ++i) {
            for (const std::string& seen : lines())
                if (seen == line)
                    return true;
            usleep(50000);
        }
        return false;
    }

    void keys(const std::string& keys) { tmux({"send-keys", "-t", "t", keys}); }

private:
    Outcome tmux(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"/usr/bin/tmux", "-L", socket_, "-f", "/dev/null"});
        return testing_support::run(args, dir_);
    }

    std::string dir_;
    std::string socket_;
    bool started_ = false;
};

TEST_F(RunnerTest, TheScreenLooksTheSameOnATerminalOfAnySize)
{
    // Thirty lines L00 to L29, a line of 85 characters (which wraps after
    // column 79 and scrolls), "XY" with the cursor at row 0, column 100
    // (which the BIOS puts at row 1, column 20), then a read at row 24,
    // column 5, and "!" after it.
    std::string com =
        assemble(" mov bl,'0'\n mov bh,'0'\n mov cx,30\nline: putc 'L'\n putc bh\n putc bl\n putc 13\n putc 10\n"
                 " inc bl\n cmp bl,'9'+1\n jne same\n mov bl,'0'\n inc bh\nsame: loop line\n"
                 " mov cx,8\ntens: mov bl,'0'\ndigits: putc bl\n inc bl\n cmp bl,'9'+1\n jne digits\n loop tens\n"
                 " putc 'A'\n putc 'B'\n putc 'C'\n putc 'D'\n putc 'E'\n"
                 " mov ah,02h\n mov bh,0\n mov dx,0064h\n int 10h\n putc 'X'\n putc 'Y'\n"
                 " mov ah,02h\n mov bh,0\n mov dx,1805h\n int 10h\n"
                 " readline rec\n putc '!'\n int 20h\nrec: db 5, 0\n times 5 db 0");
    std::string digits;
    for (int i = 0; i < 8; ++i)
        digits += "0123456789";
    std::vector<std::string> screen = {"L07", "L08                 XY"};
    for (int i = 9; i <= 29; ++i)
        screen.push_back("L" + std::to_string(i / 10) + std::to_string(i % 10));
    screen.push_back(digits);
    screen.push_back("ABCDE");
    ASSERT_EQ(screen.size(), 25u);
    std::string command = "'" + std::string(TAVO_RUN_BINARY) + "' '" + com + "'; echo; echo END; sleep 60";

    struct Size {
        int columns, rows;
        std::vector<std::string> expected;
    } sizes[] = {
        {80, 25, screen},
        {100, 40, screen},
        {60, 15, {}},
    };
    sizes[1].expected.resize(40);
    // Fourteen rows around the cursor and the first 60 columns, and the note.
    for (int row = 11; row < 25; ++row)
        sizes[2].expected.push_back(screen[static_cast<size_t>(row)].substr(0, 60));
    sizes[2].expected.push_back("tavo-run: 80 x 25 screen, rows 11-24, columns 0-59 shown");

    for (const Size& size : sizes) {
        Tmux terminal(dir_, command, size.columns, size.rows);
        ASSERT_TRUE(terminal.started());
        ASSERT_TRUE(terminal.shows(size.columns < 80 ? "ABCDE" : "ABCDE")) << size.columns;
        EXPECT_EQ(testing::PrintToString(terminal.lines()), testing::PrintToString(size.expected)) << size.columns;
        if (size.columns < 100)
            continue;
        // After the run the terminal's own screen shows the final screen.
        terminal.keys("Enter");
        ASSERT_TRUE(terminal.shows("END"));
        std::vector<std::string> after = screen;
        after[24] = "!BCDE";
        after.push_back("");
        after.push_back("END");
        after.resize(40);
        EXPECT_EQ(testing::PrintToString(terminal.lines()), testing::PrintToString(after));
    }
}

} // namespace
