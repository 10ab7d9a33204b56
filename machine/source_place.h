// Where in its source a compiled program stopped: the source line, and for
// a division its operator, of a runtime error (a divide overflow, a limit, a
// fault) or of any other stop.
//
// Code of a source line names its line through the program's map
// (library/program_map.h). A stop inside a runtime routine belongs to the
// line that called it, found soundly from the call's return address:
// _div_ and _mod_ pop it into CX first and keep it there up to their IDIV
// (src/runtime/runtime_library.asm), so a divide overflow in them names the
// CALL whose return address CX holds; for any other stop in a routine a copy
// of the machine runs on (without output, with no input) until the routine
// returns into source code, and the call that returns there names the line.
// An inexact stop (RunResult::exact) cannot be run on: the return addresses
// in CX, DX and on top of the stack that are calls of the routine from
// source code name the line, when they agree.
#pragma once

#include "library/program_map.h"
#include "machine.h"

namespace tavorun {

struct SourcePlace {
    long line = 0;   // 0: not known
    long column = 0; // of the division's operator where the map tells (then `line` is the operator's); 0: the line
};

// `result` is what `machine` stopped with, `map` the map of its program.
SourcePlace locate_stop(const tavo::ProgramMap& map, const RunResult& result, const Machine& machine);

} // namespace tavorun
