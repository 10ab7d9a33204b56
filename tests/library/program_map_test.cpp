// The map from image bytes to source lines and from variables to cells:
// nasm's listing read in every form nasm writes it, and the map of a real
// program assembled by the real nasm, with its offsets worked out by hand
// from the instructions' encodings.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "library/compiler.h"
#include "library/nasm_listing.h"
#include "library/program_map.h"
#include "programs.h"
#include "subprocess.h"

using namespace testing_support;

namespace {

// ------------------------------------------------------------ the listing

TEST(NasmListing, ReadsEveryKindOfLine)
{
    const std::string listing = lines(
        {
            "     1                                  BITS 16",
            "     3 00000000 B80100                  start: MOV AX, 1",
            "     4 00000003 48656C6C6F2C20776F-     msg DB 'Hello, world', 13, 10",
            "     4 0000000C 726C640D0A         ",
            "     5 00000011 01<rep Ah>              buf: TIMES 10 DB 1",
            "     7 0000001B ??????????              r: RESB 5",
            "     7          ******************       warning: uninitialized space [-w+zeroing]",
            "     9                                  %macro twice 0",
            "    10                                    NOP",
            "    12                                  %endmacro",
            "    13                                  twice",
            "    10 00000020 90                  <1>  NOP",
            "    11 00000021 90                  <1>  NOP",
            "    14 00000022 [0000]                  DW start",
            "",
            "not a listing line",
            "1000000 00000024 C3                      RETN",
        },
        "\r\n");
    const std::vector<tavo::ListingLine> read = tavo::read_listing(listing);

    struct Expected {
        long nas_line;
        bool has_bytes;
        std::uint32_t offset;
        const char* text;
    };
    const std::vector<Expected> expected = {
        {1, false, 0, "BITS 16"},
        {3, true, 0x00, "start: MOV AX, 1"},
        {4, true, 0x03, "msg DB 'Hello, world', 13, 10"},
        {4, true, 0x0C, ""},
        {5, true, 0x11, "buf: TIMES 10 DB 1"},
        {7, true, 0x1B, "r: RESB 5"},
        {9, false, 0, "%macro twice 0"},
        {10, false, 0, "  NOP"},
        {12, false, 0, "%endmacro"},
        {13, false, 0, "twice"},
        {13, true, 0x20, ""}, // a macro's lines belong to the line that used it
        {13, true, 0x21, ""},
        {14, true, 0x22, "DW start"},
        {1000000, true, 0x24, "RETN"},
    };
    ASSERT_EQ(read.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(read[i].nas_line, expected[i].nas_line) << i;
        EXPECT_EQ(read[i].has_bytes, expected[i].has_bytes) << i;
        if (expected[i].has_bytes) {
            EXPECT_EQ(read[i].offset, expected[i].offset) << i;
        }
        EXPECT_EQ(read[i].text, expected[i].text) << i;
    }
}

TEST(NasmListing, NothingUsableInOddText)
{
    for (const std::string& text : {std::string(), std::string("\n\n\n"), std::string("garbage\x01\xff\n12x\n"),
                                    std::string(10000, '9'), std::string("     5 0000")})
        for (const tavo::ListingLine& line : tavo::read_listing(text))
            EXPECT_FALSE(line.has_bytes) << text.substr(0, 40);
}

// ---------------------------------------------------------- a real program

struct Assembled {
    std::string listing;
    std::size_t image_size = 0;
};

Assembled assemble(const std::string& nas)
{
    Assembled a;
    const std::string dir = make_temp_dir("tavo-map-");
    write_file(dir + "/P.NAS", nas);
    const std::string nasm = NASM_BINARY;
    if (nasm.empty()) {
        ADD_FAILURE() << "nasm is needed for this test (apt-get install nasm)";
    } else {
        const Outcome o = run({nasm, "-f", "bin", "-w-label-orphan", "P.NAS", "-o", "P.COM", "-l", "P.LST"}, dir);
        EXPECT_EQ(o.status, 0) << o.err;
        a.listing = read_file(dir + "/P.LST");
        a.image_size = read_file(dir + "/P.COM").size();
    }
    remove_tree(dir);
    return a;
}

TEST(ProgramMap, BytesLinesCellsAndCalls)
{
    const tavo::Compilation c = tavo::compile(procedure_program, "P");
    ASSERT_EQ(c.status, 0) << c.err;
    const Assembled a = assemble(c.nas);
    tavo::ProgramMap map;
    std::string error;
    ASSERT_TRUE(tavo::map_program(c, a.listing, a.image_size, map, error)) << error;

    // PUSH CS, POP DS, JMP short: the prologue, 4 bytes. bump: PUSH DWORD 42
    // (3), POP DWORD [m] (5), INC DWORD [m] (5), RETN (1). The main part:
    // CALL (3); PUSH DWORD 1, POP DWORD [m]; PUSH DWORD [m] (5), PUSH DWORD 1,
    // CALL, POP DWORD [m]; PUSH DWORD [m], PUSH DWORD 3, POP EBX (2),
    // POP EAX (2), CMP EAX,EBX (3), JE short (2), JMP short (2); INT 20H (2).
    struct Span {
        std::uint32_t begin, end;
        long line;
    };
    const std::vector<Span> spans = {
        {0, 4, 0},    {4, 12, 7},
        {12, 17, 8},  {17, 18, 9},
        {18, 21, 11}, {21, 29, 12},
        {29, 45, 14}, {45, 64, 15},
        {64, 66, 16}, {66, static_cast<std::uint32_t>(a.image_size), 0}, // data and runtime library
    };
    ASSERT_EQ(map.line_of_byte.size(), a.image_size);
    for (const Span& s : spans)
        for (std::uint32_t offset = s.begin; offset < s.end; ++offset)
            ASSERT_EQ(map.line_at(offset), s.line) << "offset " << offset;
    EXPECT_EQ(map.line_at(static_cast<std::uint32_t>(a.image_size)), tavo::NO_SOURCE_LINE);
    EXPECT_EQ(map.code_begin, 4u);
    EXPECT_EQ(map.code_end, 66u);

    // The data section after INT 20H: the globals' cells, then the locals'.
    ASSERT_EQ(map.variables.size(), 2u);
    EXPECT_EQ(map.variables[0].shown, "g");
    EXPECT_EQ(map.variables[0].offset, 66u);
    EXPECT_EQ(map.variables[1].shown, "bump.g");
    EXPECT_EQ(map.variables[1].scope, "bump");
    EXPECT_EQ(map.variables[1].offset, 70u);

    ASSERT_EQ(map.procedures.size(), 1u);
    EXPECT_EQ(map.procedures[0].name, "bump");
    EXPECT_EQ(map.procedures[0].entry, 4u);
    // Only the call of bump is a procedure call; CALL _add_ is the runtime's.
    ASSERT_EQ(map.calls.size(), 1u);
    EXPECT_EQ(map.calls[0].return_offset, 21u);
    EXPECT_EQ(map.calls[0].procedure, 0u);
    EXPECT_EQ(map.calls[0].line, 11);
    EXPECT_NE(map.call_returning_to(21), nullptr);
    EXPECT_EQ(map.call_returning_to(20), nullptr);
    EXPECT_EQ(map.call_returning_to(40), nullptr);
}

// What a debugger needs besides: where the main program starts, each NAS
// line's bytes and the jumps, at the offsets of BytesLinesCellsAndCalls.
TEST(ProgramMap, NasLinesJumpsAndTheMainProgram)
{
    const tavo::Compilation c = tavo::compile(procedure_program, "P");
    ASSERT_EQ(c.status, 0) << c.err;
    const Assembled a = assemble(c.nas);
    tavo::ProgramMap map;
    std::string error;
    ASSERT_TRUE(tavo::map_program(c, a.listing, a.image_size, map, error)) << error;
    EXPECT_EQ(map.main_entry, 18u); // the CALL of line 11, after bump's code
    // JMP _ENTRY_ in the prologue; UNTIL's JE out of the loop and JMP back
    // to the REPEAT (the first byte of line 14); then the runtime library's.
    ASSERT_GT(map.jumps.size(), 3u);
    EXPECT_EQ(map.jumps[0].from, 2u);
    EXPECT_EQ(map.jumps[0].to, 18u);
    EXPECT_EQ(map.jumps[1].from, 60u);
    EXPECT_EQ(map.jumps[1].to, 64u);
    EXPECT_EQ(map.jumps[2].from, 62u);
    EXPECT_EQ(map.jumps[2].to, 29u);
    for (std::size_t i = 3; i < map.jumps.size(); ++i)
        EXPECT_GE(map.jumps[i].from, map.code_end) << i;
    // Every byte of the image is in exactly one NAS line, in order.
    std::uint32_t next = 0;
    for (const tavo::MappedNasLine& line : map.nas_lines) {
        EXPECT_EQ(line.offset, next);
        EXPECT_GT(line.end, line.offset);
        next = line.end;
    }
    EXPECT_EQ(next, a.image_size);
    const tavo::MappedNasLine* call = map.nas_line_at(19);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->offset, 18u);
    EXPECT_EQ(call->end, 21u);
    std::size_t start = 0;
    for (long n = 1; n < call->number; ++n)
        start = c.nas.find('\n', start) + 1;
    EXPECT_EQ(c.nas.substr(start, c.nas.find('\r', start) - start), "CALL _proc2_");
    EXPECT_EQ(map.nas_line_at(static_cast<std::uint32_t>(a.image_size)), nullptr);
}

// The runtime routines the program calls, and the calls that return into
// its code: the CALL _add_ of line 14 (`    g += 1;`) returns to offset 40
// (see BytesLinesCellsAndCalls) and stands for the `+=` in column 7.
TEST(ProgramMap, RoutinesAndTheirCallsWithTheOperators)
{
    tavo::Options options;
    options.operator_places = true;
    const tavo::Compilation c = tavo::compile(procedure_program, "P", options);
    ASSERT_EQ(c.status, 0) << c.err;
    const Assembled a = assemble(c.nas);
    tavo::ProgramMap map;
    std::string error;
    ASSERT_TRUE(tavo::map_program(c, a.listing, a.image_size, map, error)) << error;

    // _add_ comes first in the runtime library, behind the two cells; the
    // library's own routines call others (_input_ calls _print_endl_).
    ASSERT_FALSE(map.routines.empty());
    const tavo::MappedRoutine& add = map.routines[0];
    EXPECT_EQ(add.label, "_add_");
    EXPECT_GE(add.entry, 74u);
    const tavo::RoutineCall* call = map.routine_call_returning_to(40);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(&map.routines[call->routine], &add);
    EXPECT_EQ(call->line, 14);
    EXPECT_EQ(call->operator_at.line, 14);
    EXPECT_EQ(call->operator_at.column, 7);
    EXPECT_EQ(map.routine_call_returning_to(21), nullptr); // the procedure's
    for (const tavo::RoutineCall& other : map.routine_calls)
        EXPECT_TRUE(&other == call || other.line == tavo::NO_SOURCE_LINE) << other.return_offset;
    // A routine holds the bytes from its entry on, nothing before it.
    EXPECT_EQ(map.routine_at(add.entry), &add);
    EXPECT_EQ(map.routine_at(add.entry + 5), &add);
    EXPECT_EQ(map.routine_at(add.entry - 1), nullptr);
}

// Each CALL of an arithmetic routine is the operator whose right operand's
// code comes before it: through parentheses, signs, a compound assignment
// and an expression across two lines. The NAS text is the same with and
// without the option.
TEST(OperatorPlaces, EachArithmeticCallNamesItsOperator)
{
    const std::string source = lines({
        "PROGRAM p;",                    // 1
        "VAR a, b, c, x: INTEGER;",      // 2
        "BEGIN",                         // 3
        "  x = a / (b + c) - -a * 2;",   // 4: / at 9, + at 14, - at 19, * at 24
        "  x %= b -",                    // 5: %= at 5, - at 10
        "     c;",                       // 6
        "  WRITELN(a, a / ((WHEREX)));", // 7: / at 16
        "END.",                          // 8
    });
    tavo::Options options;
    options.operator_places = true;
    const tavo::Compilation c = tavo::compile(source, "P", options);
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(c.nas, tavo::compile(source, "P").nas);
    ASSERT_EQ(c.operators.size(), c.line_map.size());

    struct Place {
        std::string call;
        long line, column;
        bool operator==(const Place& o) const { return call == o.call && line == o.line && column == o.column; }
    };
    std::vector<Place> found;
    std::size_t start = 0;
    for (std::size_t i = 0; i < c.operators.size(); ++i) {
        const std::size_t end = c.nas.find("\r\n", start);
        const std::string line = c.nas.substr(start, end - start);
        start = end + 2;
        const bool arithmetic = line == "CALL _add_" || line == "CALL _sub_" || line == "CALL _mul_" ||
                                line == "CALL _div_" || line == "CALL _mod_";
        if (arithmetic)
            found.push_back({line.substr(5), c.operators[i].line, c.operators[i].column});
        else
            EXPECT_EQ(c.operators[i].line, 0) << line;
    }
    const std::vector<Place> expected = {
        {"_add_", 4, 14}, {"_div_", 4, 9}, {"_mul_", 4, 24}, {"_sub_", 4, 19},
        {"_sub_", 5, 10}, {"_mod_", 5, 5}, {"_div_", 7, 16},
    };
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(found[i] == expected[i])
            << i << ": " << found[i].call << " at " << found[i].line << ":" << found[i].column;
    // Without the option nothing is kept.
    EXPECT_TRUE(tavo::compile(source, "P").operators.empty());
}

TEST(ProgramMap, ListingThatDoesNotFitIsRefused)
{
    const tavo::Compilation c = tavo::compile(procedure_program, "P");
    ASSERT_EQ(c.status, 0) << c.err;
    const Assembled a = assemble(c.nas);
    tavo::ProgramMap map;
    std::string error;

    EXPECT_FALSE(tavo::map_program(c, "", a.image_size, map, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(tavo::map_program(c, a.listing, 0, map, error));
    EXPECT_FALSE(tavo::map_program(c, a.listing, 0x10001, map, error));
    // An image shorter than the listing's bytes.
    EXPECT_FALSE(tavo::map_program(c, a.listing, 30, map, error));
    EXPECT_NE(error.find("beyond the image"), std::string::npos) << error;
    // Offsets that go backwards: a second section, which the NAS text never has.
    const std::string two_sections = a.listing + "    99 00000000 90                      NOP\n";
    EXPECT_FALSE(tavo::map_program(c, two_sections, a.image_size, map, error));
    EXPECT_NE(error.find("backwards"), std::string::npos) << error;
    // A listing of another program: the variables' cells are not in it.
    const std::string other = "     1 00000000 C3                      RETN\n";
    EXPECT_FALSE(tavo::map_program(c, other, 1, map, error));
    EXPECT_NE(error.find("_label0_"), std::string::npos) << error;
}

// Whatever a listing holds, the map is either refused or within the image.
TEST(ProgramMap, MangledListingsAreRefusedOrFit)
{
    const tavo::Compilation c = tavo::compile(procedure_program, "P");
    ASSERT_EQ(c.status, 0) << c.err;
    const Assembled a = assemble(c.nas);
    ASSERT_FALSE(a.listing.empty());
    std::mt19937 random(15);
    auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string listing = a.listing;
        for (int edit = 0, edits = 1 + static_cast<int>(pick(4)); edit < edits && !listing.empty(); ++edit) {
            const std::size_t at = pick(listing.size());
            switch (pick(4)) {
            case 0: listing[at] = static_cast<char>(pick(256)); break;
            case 1: listing.erase(at, pick(80)); break;
            case 2: listing.insert(at, listing.substr(pick(listing.size()), pick(120))); break;
            default: listing.resize(at); break;
            }
        }
        const std::size_t image_size = round % 7 == 0 ? 1 + pick(0x10000) : a.image_size;
        tavo::ProgramMap map;
        std::string error;
        if (!tavo::map_program(c, listing, image_size, map, error)) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        ++accepted;
        ASSERT_EQ(map.line_of_byte.size(), image_size);
        EXPECT_LE(map.code_begin, map.code_end);
        EXPECT_LE(map.code_end, image_size);
        for (const tavo::MappedVariable& v : map.variables)
            EXPECT_LE(v.offset + 4, image_size);
        for (const tavo::CallSite& call : map.calls) {
            EXPECT_LE(call.return_offset, image_size);
            EXPECT_LT(call.procedure, map.procedures.size());
        }
    }
    EXPECT_GT(accepted, 0); // some edits (in the text of a line) leave a usable listing
}

} // namespace
