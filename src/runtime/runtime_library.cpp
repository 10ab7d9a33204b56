// The runtime library: the fixed assembler routines that every generated
// program calls for arithmetic, decimal output, strings, the screen and
// keyboard input. Their text is runtime_library.asm, written whole into
// every output file.
//
// Stack convention: every value is one dword on the stack, the left operand
// pushed first; each routine pops its return address, then its operands,
// pushes its result (if any) and the return address, and returns.
//
// _input_longint_ stores 0 for an empty line or a lone "-": its digit loop
// tests the count only after a pass, so those lines are caught before it.

#include "parser/parser.h"

namespace {

// runtime_library.asm, embedded at build time.
constexpr char runtime_library[] = {
#include "runtime_library.inc"
};

} // namespace

void CParser::write_myprocs() { ostr.Text(runtime_library, sizeof runtime_library, RUNTIME_LIBRARY_BYTES); }
