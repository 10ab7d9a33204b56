// Tests of the machine library on its own, in-process: whole runs in
// memory, many of them at once in parallel threads, and runs in pieces as a
// debugger drives them (breakpoints, steps, pause, registers and memory).
// Programs are TAVO sources compiled by the compiler's library, or
// assembler text, both assembled by nasm at test time.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "library/compiler.h"
#include "machine/image.h"
#include "machine/pc.h"
#include "subprocess.h"

namespace {

using tavorun::Limits;
using tavorun::Pc;
using tavorun::RunResult;
using tavorun::RunUntil;
using tavorun::Stop;

std::string dos_lines(std::initializer_list<const char*> lines)
{
    std::string text;
    for (const char* line : lines)
        text += std::string(line) + "\r\n";
    return text;
}

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string(NASM_BINARY).empty())
            GTEST_SKIP() << "nasm is not installed";
        dir_ = testing_support::make_temp_dir("tavo-machine-test-");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override { testing_support::remove_tree(dir_); }

    std::vector<uint8_t> assemble(const std::string& nas)
    {
        const std::string source = dir_ + "/PROG.NAS", com = dir_ + "/PROG.COM";
        testing_support::write_file(source, nas);
        testing_support::Outcome nasm = testing_support::run({NASM_BINARY, "-f", "bin", source, "-o", com}, dir_);
        EXPECT_EQ(nasm.status, 0) << nasm.err;
        const std::string bytes = testing_support::read_file(com);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    std::vector<uint8_t> compile(const std::string& source)
    {
        tavo::Compilation c = tavo::compile(source, "PROG");
        EXPECT_EQ(c.status, 0) << c.err;
        return assemble(c.nas);
    }

    // Assembler text after "BITS 16 / ORG 100h" and a jump over a table of
    // words at offset 102h, which the test reads back: the offsets of the
    // labels named in `table`.
    std::vector<uint8_t> assemble_with_table(const std::string& table, const std::string& body)
    {
        return assemble("BITS 16\nORG 100h\njmp short start\ndw " + table + "\nstart:\n" + body + "\n");
    }
    static uint16_t table_entry(const std::vector<uint8_t>& image, int index)
    {
        return static_cast<uint16_t>(image[2 + 2 * index] | image[3 + 2 * index] << 8);
    }

    // A piece of a run with the stop gate and no time limit, which another
    // thread pauses after `delay`.
    static RunResult run_paused_after(Pc& pc, std::chrono::microseconds delay)
    {
        Limits no_limit;
        no_limit.seconds = 0;
        RunUntil until;
        until.pausable = true;
        std::thread pauser([&pc, delay]() {
            std::this_thread::sleep_for(delay);
            pc.machine().pause();
        });
        RunResult stop = pc.machine().run(no_limit, until);
        pauser.join();
        return stop;
    }

    std::string dir_;
};

// --- whole runs in memory, many at once -------------------------------------

// The expected output of each program, from its input, computed here.
const std::string kSums = dos_lines({
    "PROGRAM sums;",
    "VAR n, i, s: INTEGER;",
    "BEGIN",
    "  READLN(n);",
    "  s = 0;",
    "  i = 0;",
    "  WHILE i < n DO",
    "  BEGIN",
    "    i += 1;",
    "    s += i % 7 * i;",
    "  END;",
    "  GOTOXY(n % 70, n % 20 + 2);",
    "  WRITELN(s);",
    "END.",
});

// Row `row` of a screen as Screen::dump() gives it.
std::string screen_row(const std::string& screen, long row)
{
    size_t start = 0;
    for (long i = 0; i < row && start != std::string::npos; ++i)
        start = screen.find("\r\n", start) + 2;
    return screen.substr(start, screen.find("\r\n", start) - start);
}

long sum_of(long n)
{
    long s = 0;
    for (long i = 1; i <= n; ++i)
        s += i % 7 * i;
    return s;
}

// Rewrites the immediate of one of its own instructions a thousand times,
// with a factor read from its input, and writes the sum of what the
// rewritten instruction loaded as four hex digits.
const std::string kRewriter = "BITS 16\nORG 100h\n"
                              "  mov dx,rec\n  mov ah,0Ah\n  int 21h\n"
                              "  mov bl,[rec+2]\n  sub bl,'0'\n  xor si,si\n  mov cx,1000\n"
                              "again:\n  mov al,cl\n  mul bl\n  and al,7Fh\n  mov [site+1],al\n"
                              "site:\n  mov dl,0\n  xor dh,dh\n  add si,dx\n  loop again\n"
                              "  mov cx,4\n"
                              "digit:\n  rol si,4\n  mov dx,si\n  and dl,0Fh\n  add dl,'0'\n  cmp dl,'9'\n"
                              "  jbe show\n  add dl,7\n"
                              "show:\n  mov ah,2\n  int 21h\n  loop digit\n  int 20h\n"
                              "rec: db 4,0\n  times 4 db 0\n";

std::string rewriter_output(int factor)
{
    unsigned sum = 0;
    for (unsigned c = 1000; c >= 1; --c)
        sum += ((c & 0xFF) * static_cast<unsigned>(factor)) & 0x7F;
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", sum & 0xFFFF);
    return std::to_string(factor) + "\r" + hex;
}

const std::string kEndless =
    dos_lines({"PROGRAM endless;", "VAR i: INTEGER;", "BEGIN", "  WHILE 1 == 1 DO", "    i += 1;", "END."});
const std::string kFlood = dos_lines({"PROGRAM flood;", "BEGIN", "  WHILE 1 == 1 DO", "    WRITE('x');", "END."});

TEST_F(MachineTest, RunsInParallelThreadsEachKeepTheirOwnMemoryScreenAndLimits)
{
    const std::vector<uint8_t> sums = compile(kSums);
    const std::vector<uint8_t> rewriter = assemble(kRewriter);
    const std::vector<uint8_t> endless = compile(kEndless);
    const std::vector<uint8_t> flood = compile(kFlood);
    constexpr int kThreads = 12;
    constexpr int kRunsEach = 30;
    std::vector<std::vector<std::string>> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t]() {
            for (int r = 0; r < kRunsEach; ++r) {
                const int k = t * kRunsEach + r;
                auto fail = [&](const std::string& what) {
                    failures[static_cast<size_t>(t)].push_back("run " + std::to_string(k) + ": " + what);
                };
                Limits limits;
                limits.seconds = 20;
                switch (k % 4) {
                case 0:
                case 1: {
                    const long n = k * 37 % 2000 + 1;
                    tavorun::ProgramRun run = tavorun::run_program(sums, std::to_string(n) + "\r\n", limits);
                    const std::string digits = std::to_string(sum_of(n));
                    if (run.result.stop != Stop::kExited ||
                        run.output != std::to_string(n) + "\r\r\n" + digits + "\r\n")
                        fail("sums of " + std::to_string(n) + " wrote " + testing_support::visible(run.output));
                    const std::string row = screen_row(run.screen, n % 20 + 2);
                    if (row != std::string(static_cast<size_t>(n % 70), ' ') + digits)
                        fail("sums of " + std::to_string(n) + " left the screen\n" + run.screen);
                    break;
                }
                case 2: {
                    const int factor = k % 10;
                    tavorun::ProgramRun run = tavorun::run_program(rewriter, std::to_string(factor) + "\r", limits);
                    if (run.result.stop != Stop::kExited || run.output != rewriter_output(factor))
                        fail("the rewriter with " + std::to_string(factor) + " wrote " +
                             testing_support::visible(run.output));
                    break;
                }
                case 3:
                    if (r % 8 == 3) { // a few endless ones, each stopped by its own limit
                        limits.seconds = 0.3;
                        tavorun::ProgramRun run = tavorun::run_program(endless, "", limits);
                        if (run.result.stop != Stop::kTimeLimit || run.result.seconds < 0.29)
                            fail("the endless loop stopped after " + std::to_string(run.result.seconds) + " s");
                    } else {
                        limits.output_bytes = 1000 + static_cast<uint64_t>(k);
                        tavorun::ProgramRun run = tavorun::run_program(flood, "", limits);
                        if (run.result.stop != Stop::kOutputLimit || !run.output_capped ||
                            run.output != std::string(limits.output_bytes, 'x'))
                            fail("the flood kept " + std::to_string(run.output.size()) + " bytes");
                    }
                    break;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<std::string>& of_thread : failures)
        for (const std::string& failure : of_thread)
            ADD_FAILURE() << failure;
}

TEST_F(MachineTest, OutputBeyondTheCapStopsTheProgramAndIsFlagged)
{
    const std::vector<uint8_t> flood = compile(kFlood);
    Limits limits;
    limits.output_bytes = 5;
    tavorun::ProgramRun run = tavorun::run_program(flood, "", limits);
    EXPECT_EQ(run.result.stop, Stop::kOutputLimit);
    EXPECT_TRUE(run.output_capped);
    EXPECT_EQ(run.output, "xxxxx");
    // Without a cap the output is whole and not flagged.
    tavorun::ProgramRun sums = tavorun::run_program(compile(kSums), "3\r\n", Limits{});
    EXPECT_EQ(sums.output, "3\r\r\n14\r\n");
    EXPECT_FALSE(sums.output_capped);
}

TEST_F(MachineTest, TheStopNamesTheOffsetOfTheInstructionThatEndedTheProgram)
{
    const std::vector<uint8_t> image = assemble_with_table("divide, leave",
                                                           "  cmp byte [80h],0\n" // the command tail is empty
                                                           "  je divide\n"
                                                           "leave:\n  int 20h\n"
                                                           "divide:\n  xor bx,bx\n  mov ax,1\n  div bx\n");
    tavorun::ProgramRun run = tavorun::run_program(image, "", Limits{});
    EXPECT_EQ(run.result.stop, Stop::kDivideOverflow);
    EXPECT_EQ(run.result.stop_offset, table_entry(image, 0) + 5); // xor bx,bx and mov ax,1 come first
    EXPECT_EQ(run.result.registers.eip & 0xFFFF, run.result.stop_offset);
    EXPECT_EQ(run.screen.substr(0, 17), "Divide overflow\r\n");
}

// --- runs in pieces -----------------------------------------------------------

// Counts CX from 0 to 4 and writes the character 'a' + CX each time; then
// writes AL as a character and ends.
const std::string kCounter = "  xor cx,cx\n"
                             "top:\n  mov dl,'a'\n  add dl,cl\n  mov ah,2\n  int 21h\n  inc cx\n  cmp cx,5\n  jne top\n"
                             "last:\n  mov dl,al\n  mov ah,2\n  int 21h\n"
                             "  int 20h\n";

TEST_F(MachineTest, BreakpointsStopBeforeTheirInstructionAndTheRunGoesOnPastThem)
{
    const std::vector<uint8_t> image = assemble_with_table("top, last", kCounter);
    const uint16_t top = table_entry(image, 0), last = table_entry(image, 1);
    Pc pc("", 0);
    std::string error;
    ASSERT_TRUE(pc.load(image, true, error)) << error;
    RunUntil until;
    until.offsets = {top, last};
    for (int round = 0; round < 5; ++round) {
        RunResult stop = pc.machine().run(Limits{}, until);
        ASSERT_EQ(stop.stop, Stop::kBreak) << round;
        EXPECT_EQ(stop.stop_offset, top);
        EXPECT_EQ(stop.registers.eip, top);
        EXPECT_EQ(stop.registers.ecx & 0xFFFF, static_cast<uint32_t>(round));
        EXPECT_EQ(pc.output(), std::string("abcde").substr(0, static_cast<size_t>(round)));
    }
    RunResult stop = pc.machine().run(Limits{}, until);
    ASSERT_EQ(stop.stop, Stop::kBreak);
    EXPECT_EQ(stop.stop_offset, last);
    // A register written at the stop is what the program goes on with.
    tavorun::CpuRegisters registers = pc.machine().registers();
    registers.eax = (registers.eax & ~0xFFu) | '!';
    ASSERT_TRUE(pc.machine().set_registers(registers));
    RunResult end = pc.machine().run(Limits{}, until);
    EXPECT_EQ(end.stop, Stop::kExited);
    EXPECT_EQ(pc.output(), "abcde!");
    // After the end a run answers the same.
    EXPECT_EQ(pc.machine().run(Limits{}, until).stop, Stop::kExited);
}

// A breakpoint's decision (RunUntil::at_offset) is taken where it is hit,
// without a stop: only the passes it says yes to stop, and the others run
// on in the same piece.
TEST_F(MachineTest, ABreakpointStopsOnlyWhereItsDecisionSaysSo)
{
    const std::vector<uint8_t> image = assemble_with_table("top, last", kCounter);
    const uint16_t top = table_entry(image, 0);
    Pc pc("", 0);
    std::string error;
    ASSERT_TRUE(pc.load(image, true, error)) << error;
    std::vector<uint32_t> asked; // CX at each decision
    RunUntil until;
    until.offsets = {top};
    until.at_offset = [&](uint16_t offset) {
        EXPECT_EQ(offset, top);
        asked.push_back(pc.machine().registers().ecx & 0xFFFF);
        return asked.back() == 3;
    };
    RunResult stop = pc.machine().run(Limits{}, until);
    ASSERT_EQ(stop.stop, Stop::kBreak);
    EXPECT_EQ(stop.stop_offset, top);
    EXPECT_EQ(stop.registers.ecx & 0xFFFF, 3u);
    EXPECT_EQ(pc.output(), "abc");
    // The first pass of a piece runs without a decision: on to the end.
    RunResult end = pc.machine().run(Limits{}, until);
    EXPECT_EQ(end.stop, Stop::kExited);
    EXPECT_EQ(asked, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(pc.output(), "abcdee"); // the last is AL, which function 02h leaves as the one written
}

// A console in memory that hands the output on as it is written: each line
// while the program runs, the rest at the flush after the stop.
TEST_F(MachineTest, AStreamedConsoleHandsOnEachLineAsItIsWritten)
{
    const std::vector<uint8_t> image =
        compile(dos_lines({"PROGRAM lines;", "VAR i: INTEGER;", "BEGIN", "  FOR i = 0 TO 2 DO WRITELN('line ', i);",
                           "  WRITE('no end');", "END."}));
    std::vector<std::string> pieces;
    Pc pc(
        "", [&](std::string_view bytes) { pieces.emplace_back(bytes); }, 0);
    std::string error;
    ASSERT_TRUE(pc.load(image, true, error)) << error;
    RunResult end = pc.machine().run(Limits{});
    EXPECT_EQ(end.stop, Stop::kExited);
    EXPECT_EQ(pieces, (std::vector<std::string>{"line 1\r\n", "line 2\r\n", "line 3\r\n"}));
    pc.console().flush();
    EXPECT_EQ(pieces.back(), "no end");
    // Beyond the cap the program stops, as with a console in memory.
    std::string all;
    Pc capped(
        "", [&](std::string_view bytes) { all += bytes; }, 100);
    ASSERT_TRUE(capped.load(compile(kFlood), true, error)) << error;
    EXPECT_EQ(capped.machine().run(Limits{}).stop, Stop::kOutputLimit);
    capped.console().flush();
    EXPECT_EQ(all, std::string(100, 'x'));
}

TEST_F(MachineTest, SteppingStopsBeforeEveryInstructionAndCountsAsAWholeRunDoes)
{
    const std::vector<uint8_t> image = assemble_with_table("top", kCounter);
    Limits counted;
    counted.count = true;
    tavorun::ProgramRun whole = tavorun::run_program(image, "", counted);
    ASSERT_EQ(whole.result.stop, Stop::kExited);

    Pc pc("", 0);
    std::string error;
    ASSERT_TRUE(pc.load(image, true, error)) << error;
    RunUntil until;
    until.step = [](uint16_t) { return true; }; // one instruction at a time
    until.offsets = {table_entry(image, 0)};    // and breakpoints stop on the way too
    uint64_t stops = 0;
    RunResult result;
    for (;;) {
        result = pc.machine().run(counted, until);
        if (tavorun::ends_program(result.stop))
            break;
        ++stops;
        EXPECT_EQ(result.instructions, stops) << "stop " << stops;
    }
    EXPECT_EQ(result.stop, Stop::kExited);
    EXPECT_EQ(stops + 1, whole.result.instructions); // one stop before each but the first
    EXPECT_EQ(result.instructions, whole.result.instructions);
    EXPECT_EQ(pc.output(), whole.output);
}

TEST_F(MachineTest, PauseFromAnotherThreadStopsAnEndlessLoopAndMemoryWrittenRunsAsWritten)
{
    const std::vector<uint8_t> image =
        assemble_with_table("spin", "spin:\n  inc word [count]\n  jmp spin\ncount: dw 0\n");
    const uint16_t spin = table_entry(image, 0);
    Pc pc("", 0);
    std::string error;
    ASSERT_TRUE(pc.load(image, true, error)) << error;
    uint16_t count = 0;
    for (int round = 0, in_loop = 0; in_loop < 3 && round < 10; ++round) {
        RunResult stop = run_paused_after(pc, std::chrono::milliseconds(30));
        ASSERT_EQ(stop.stop, Stop::kPaused);
        EXPECT_TRUE(stop.exact);
        if (count == 0 && stop.stop_offset < spin)
            continue; // the process's first run can take that long to begin
        ++in_loop;
        EXPECT_GE(stop.stop_offset, spin);
        EXPECT_LT(stop.stop_offset, spin + 6);
        uint16_t now = 0;
        ASSERT_TRUE(pc.machine().read_memory(static_cast<uint16_t>(spin + 6), &now, sizeof now));
        EXPECT_NE(now, count) << "the loop ran on between the pauses";
        count = now;
    }
    // INT 20h over the loop's jump ends the program once it runs.
    const uint8_t int20[] = {0xCD, 0x20};
    ASSERT_TRUE(pc.machine().write_memory(static_cast<uint16_t>(spin + 4), int20, sizeof int20));
    Limits no_limit;
    no_limit.seconds = 0;
    RunResult end = pc.machine().run(no_limit);
    EXPECT_EQ(end.stop, Stop::kExited);
    EXPECT_EQ(end.stop_offset, spin + 4);
}

// With the stop gate a pause stops the run at an instruction with the
// registers as they are there, however often it comes: SP is what the
// instruction at IP finds, and the loop goes on counting from there.
TEST_F(MachineTest, PausesWithTheStopGateAreExactAndTheRunGoesOnFromThem)
{
    // The SP each instruction finds, relative to the top: a push and a
    // call of a routine that pushes and pops.
    const std::vector<uint8_t> image =
        assemble_with_table("i0, i1, i2, i3, i4, i5, i6, i7, i8, count", "  mov sp,0FF00h\n"
                                                                         "i0: push ax\n"
                                                                         "i1: call routine\n"
                                                                         "i2: pop ax\n"
                                                                         "i3: inc word [count]\n"
                                                                         "i4: jmp i0\n"
                                                                         "routine:\n"
                                                                         "i5: push bx\n"
                                                                         "i6: pop bx\n"
                                                                         "i7: ret\n"
                                                                         "i8: nop\n"
                                                                         "count: dw 0\n");
    const int depth[] = {0, 2, 2, 0, 0, 4, 6, 4};
    Pc pc("", 0);
    std::string error;
    ASSERT_TRUE(pc.load(image, true, error)) << error;
    uint16_t count = 0;
    for (int round = 0; round < 40; ++round) {
        RunResult stop = run_paused_after(pc, std::chrono::microseconds(300 + 97 * round));
        ASSERT_EQ(stop.stop, Stop::kPaused);
        EXPECT_TRUE(stop.exact);
        if (count == 0 && stop.stop_offset < table_entry(image, 0))
            continue; // paused before the loop began
        int at = -1;
        for (int i = 0; i < 8; ++i)
            if (stop.stop_offset == table_entry(image, i))
                at = i;
        ASSERT_GE(at, 0) << "stopped between instructions, at " << stop.stop_offset;
        EXPECT_EQ(0xFF00 - (stop.registers.esp & 0xFFFF), static_cast<uint32_t>(depth[at]))
            << "round " << round << ", at i" << at;
        uint16_t now = 0;
        ASSERT_TRUE(pc.machine().read_memory(table_entry(image, 9), &now, sizeof now));
        EXPECT_GE(static_cast<uint16_t>(now - count), 0) << "round " << round;
        count = now;
    }
    // INT 20h over the jump: the loop ends on its next pass, SP where it belongs.
    const uint8_t int20[] = {0xCD, 0x20};
    ASSERT_TRUE(pc.machine().write_memory(table_entry(image, 4), int20, sizeof int20));
    Limits no_limit;
    no_limit.seconds = 0;
    RunResult end = pc.machine().run(no_limit);
    EXPECT_EQ(end.stop, Stop::kExited);
    EXPECT_EQ(end.registers.esp & 0xFFFF, 0xFF00u);
}

// The variables of a small program share the page of its code, where the
// machine writes stores that touch no code itself: a hook on memory writes
// must still see each of them while it is there.
TEST_F(MachineTest, AHookOnMemoryWritesSeesEveryStoreBesideTheCode)
{
    // Two loops of 1000 rounds, each round a MOV and an ADD to the words
    // behind the code.
    const std::vector<uint8_t> image =
        assemble_with_table("second, cell", "  mov cx,1000\n"
                                            "first:\n  mov [cell],cx\n  add [total],cx\n  loop first\n"
                                            "second:\n  mov cx,1000\n"
                                            "again:\n  mov [cell],cx\n  add [total],cx\n  loop again\n"
                                            "  int 20h\n"
                                            "cell: dw 0\ntotal: dw 0\n");
    const uint16_t second = table_entry(image, 0), cell = table_entry(image, 1);
    Pc pc("", 0);
    std::string error;
    ASSERT_TRUE(pc.load(image, true, error)) << error;
    ASSERT_TRUE(pc.machine().fast_stores());
    uc_engine* uc = pc.machine().engine();
    struct Seen {
        uint64_t begin;
        int stores = 0;
    } seen{(uint64_t{tavorun::Machine::kSegment} << 4) + cell};
    auto on_write = [](uc_engine*, uc_mem_type, uint64_t, int, int64_t, void* data) {
        ++static_cast<Seen*>(data)->stores;
    };
    uc_hook hook = 0;
    ASSERT_EQ(uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(+on_write), &seen, seen.begin,
                          seen.begin + 3),
              UC_ERR_OK);
    RunUntil until;
    until.offsets = {second};
    RunResult stop = pc.machine().run(Limits{}, until);
    ASSERT_EQ(stop.stop, Stop::kBreak);
    EXPECT_EQ(seen.stores, 2000);
    // Without the hook the stores go on as before, written by the machine.
    ASSERT_EQ(uc_hook_del(uc, hook), UC_ERR_OK);
    RunResult end = pc.machine().run(Limits{}, until);
    EXPECT_EQ(end.stop, Stop::kExited);
    EXPECT_EQ(seen.stores, 2000);
    uint16_t words[2] = {};
    ASSERT_TRUE(pc.machine().read_memory(cell, words, sizeof words));
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], static_cast<uint16_t>(2 * 500500));
}

TEST_F(MachineTest, TheTimeLimitCountsOverAllPiecesOfARun)
{
    const std::vector<uint8_t> image = assemble_with_table("spin", "spin:\n  jmp spin\n");
    Pc pc("", 0);
    std::string error;
    ASSERT_TRUE(pc.load(image, true, error)) << error;
    Limits limits;
    limits.seconds = 0.4;
    RunUntil until;
    until.pausable = true;
    std::thread pauser([&pc]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        pc.machine().pause();
    });
    RunResult first = pc.machine().run(limits, until);
    pauser.join();
    ASSERT_EQ(first.stop, Stop::kPaused);
    const auto start = std::chrono::steady_clock::now();
    RunResult second = pc.machine().run(limits, until);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(second.stop, Stop::kTimeLimit);
    EXPECT_TRUE(second.exact);
    EXPECT_EQ(second.stop_offset, table_entry(image, 0));
    EXPECT_LT(waited, 0.35) << "the second piece had the whole limit again";
    EXPECT_GE(second.seconds, 0.39);
}

} // namespace
