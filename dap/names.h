// The names a debugger shows and reads at a place of the program: the
// variables and constants in scope of a procedure (its own first, then the
// globals), any procedure's local as PROC.name, and the registers.
#pragma once

#include <string>
#include <vector>

#include "expression.h"
#include "program.h"

namespace tavodap {

// One variable's cell or one constant's value as shown.
struct ShownName {
    std::string name;
    bool constant = false;
    int32_t value = 0; // a constant's
    uint16_t cell = 0; // a variable's, segment offset
};

// The local variables of procedure `owner` (kMainProgram: none), the global
// variables, and the constants in scope there (the procedure's own, then
// the globals it does not hide), in declaration order.
std::vector<ShownName> local_variables(const DebugProgram& program, int owner);
std::vector<ShownName> global_variables(const DebugProgram& program);
std::vector<ShownName> constants_in_scope(const DebugProgram& program, int owner);

// What `name` stands for in an expression read in the code of `owner`.
bool resolve_name(const DebugProgram& program, int owner, const std::string& name, Operand& operand,
                  std::string& error);

} // namespace tavodap
