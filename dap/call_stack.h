// The procedure calls active when the program stopped, found from the
// return addresses on the stack.
//
// A procedure's locals are static cells and expressions leave the stack as
// they found it, so at a line's entry the stack holds nothing but the
// return addresses of the calls. Inside a line it may hold an expression's
// values too; a word counts as a return address only where the chain of
// calls holds together: it must be the return site of a call in the code
// of the procedure the calls below it entered (the main program at the
// bottom), which a value is most unlikely to be.
#pragma once

#include <cstdint>
#include <vector>

#include "code_places.h"
#include "machine/machine.h"
#include "program.h"

namespace tavodap {

struct ActiveCall {
    int procedure = 0;        // the procedure called (index into the map's procedures)
    long line = 0;            // the source line of the call
    uint16_t return_site = 0; // where it returns to
};

// Outermost first.
std::vector<ActiveCall> active_calls(const DebugProgram& program, const CodePlaces& places,
                                     const tavorun::Machine& machine);

// SP at an entry of a line of the procedure `depth` calls deep.
uint16_t line_stack_pointer(std::size_t depth);

} // namespace tavodap
