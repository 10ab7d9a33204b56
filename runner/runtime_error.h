// A program run from source that stops on a runtime error (a divide
// overflow, the time or instruction limit, a processor fault) is told
// where, in GCC's form, after what the program wrote and the machine's own
// message:
//
//   PROG.TVS:6:13: runtime error: division by zero, or a quotient too large for 32 bits
//       x = a / b;
//             ^
//
// at the operator where the program's map tells it, else at the line's
// statement. The same place ends the --trace table, and --error-place=FILE
// writes it as one line for a program that reads it (tavo-play).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/program_map.h"
#include "machine/machine.h"
#include "machine/source_place.h"
#include "source_program.h"

namespace tavorun {

struct RuntimeError {
    const char* kind = "";      // "divide-overflow", "time-limit", "instruction-limit", "fault"
    std::string text;           // "division by zero, or a quotient too large for 32 bits"
    tavorun::SourcePlace place; // line 0: not known; column 0: the line
};

// The runtime error that `result` is, placed in `compiled`'s source; false
// for every other end. `traced` is the map of a traced run; without one
// the map is made now (map_afterwards).
bool find_runtime_error(const RunResult& result, const Limits& limits, const Machine& machine, CompiledSource& compiled,
                        const std::vector<uint8_t>& image, const tavo::ProgramMap* traced, RuntimeError& error);

// The same with the program's map at hand (null: no place), for a tool
// that mapped the program before it ran; thread-safe.
bool place_runtime_error(const RunResult& result, const Limits& limits, const Machine& machine,
                         const tavo::ProgramMap* map, RuntimeError& error);

// "PROG.TVS:6:13: runtime error: ..." with its source line and caret, for
// standard error (coloured when `colour`).
std::string shown_runtime_error(const RuntimeError& error, const CompiledSource& compiled, bool colour);

// The same as one line without colour or excerpt, for the end of the
// trace table.
std::string runtime_error_line(const RuntimeError& error, const CompiledSource& compiled);

// The line of --error-place: KIND, LINE, COLUMN and the text, separated by
// tabs (LINE 0: not known; COLUMN 0: the line as a whole).
std::string runtime_error_record(const RuntimeError& error);

} // namespace tavorun
