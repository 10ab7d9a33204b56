// Where a compiled program's code and variables lie in its image, for
// everything that watches the program run (tavo-run --trace, the
// playground's stepper). Built once per compilation from the line map, the
// symbols and nasm's listing of the NAS text (`nasm -f bin -l LIST`).
//
// Offsets are offsets in the image (the bytes nasm wrote); a .COM program
// runs with offset 0 at address 100h of its segment.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "library/compiler.h"

namespace tavo {

struct MappedVariable {
    std::string name;         // as declared
    std::string scope;        // empty for a global; the procedure's name for a local
    std::string shown;        // "name", or "PROC.name" for a local
    std::uint32_t offset = 0; // of its 4-byte cell (locals are static cells too)
};

// How a trace names a variable: "name" for a global, "PROC.name" for a
// procedure's local.
std::string shown_name(const Symbol& variable);

struct MappedProcedure {
    std::string name;
    std::uint32_t entry = 0;
};

// A CALL of a procedure, known by the return address it pushes.
struct CallSite {
    std::uint32_t return_offset = 0; // the offset after the CALL instruction
    std::size_t procedure = 0;       // index into ProgramMap::procedures
    long line = 0;                   // the source line of the call
};

// A routine of the runtime library, by the label CALLs name it with.
struct MappedRoutine {
    std::string label; // "_div_"
    std::uint32_t entry = 0;
};

// A CALL of a runtime routine, known by the return address it pushes.
struct RoutineCall {
    std::uint32_t return_offset = 0;
    std::size_t routine = 0; // index into ProgramMap::routines
    long line = 0;           // the source line of the call
    Position operator_at;    // for an arithmetic routine: its operator (Compilation::operators); else {0, 0}
};

// A NAS line that put bytes into the image (with its continuations).
struct MappedNasLine {
    long number = 0;          // 1-based line of the NAS text
    std::uint32_t offset = 0; // of its first byte
    std::uint32_t end = 0;    // after its last byte
};

// A jump (JMP, a conditional jump, LOOP) of the code to one of its labels.
struct CodeJump {
    std::uint32_t from = 0; // the offset of the jump instruction
    std::uint32_t to = 0;   // of the label
};

struct ProgramMap {
    // The source line of every byte of the image: NO_SOURCE_LINE for the
    // prologue, the data section and the runtime library. Runtime code runs
    // for the line that called it, which only the run can tell.
    std::vector<long> line_of_byte;
    // The bytes from code_begin up to code_end hold all code of source lines.
    std::uint32_t code_begin = 0;
    std::uint32_t code_end = 0;
    std::vector<MappedVariable> variables;   // declared variables in declaration order
    std::vector<MappedProcedure> procedures; // in declaration order
    std::vector<CallSite> calls;             // ordered by return offset
    std::vector<MappedRoutine> routines;     // the runtime routines that are called, ordered by entry
    std::vector<RoutineCall> routine_calls;  // ordered by return offset
    // For a debugger: where the main program's code starts (after the
    // procedures'), every NAS line with bytes and every jump.
    std::uint32_t main_entry = 0;
    std::vector<MappedNasLine> nas_lines; // ordered by offset
    std::vector<CodeJump> jumps;          // ordered by the jump's offset

    long line_at(std::uint32_t offset) const
    {
        return offset < line_of_byte.size() ? line_of_byte[offset] : NO_SOURCE_LINE;
    }
    // The procedure call that returns to `offset`, or nullptr.
    const CallSite* call_returning_to(std::uint32_t offset) const;
    // The runtime routine call that returns to `offset`, or nullptr.
    const RoutineCall* routine_call_returning_to(std::uint32_t offset) const;
    // The runtime routine whose code holds `offset` (the last one that
    // starts at or before it), or nullptr; only for an offset of no source
    // line.
    const MappedRoutine* routine_at(std::uint32_t offset) const;
    // The NAS line whose bytes hold `offset`, or nullptr.
    const MappedNasLine* nas_line_at(std::uint32_t offset) const;
};

// Builds the map of `compilation`'s image (`image_size` bytes) from nasm's
// listing of its NAS text. False, with `error` saying why, when the listing
// does not fit the compilation or the image.
bool map_program(const Compilation& compilation, std::string_view listing, std::size_t image_size, ProgramMap& map,
                 std::string& error);

} // namespace tavo
