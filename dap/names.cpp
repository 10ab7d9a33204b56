/*
 * Finds what a name means at a place in the debugged program, and lists the variables and
 * constants visible there. An owner, the index of a procedure or a value outside the table for the
 * main program, is first turned into a scope name, and the empty name stands for the globals. The
 * lists feed the variable views, while resolve_name fills an Operand with a cell, a number or a
 * register for the expression code to load later. Nothing here reads the machine or keeps state:
 * the answers come from the program's map and symbol table.
 */
#include "names.h"

#include "code_places.h"
#include "library/source_text.h"
#include "machine/image.h"

namespace tavodap {

namespace {

std::string scope_of(const DebugProgram& program, int owner)
{
    return owner >= 0 && static_cast<std::size_t>(owner) < program.map.procedures.size()
               ? program.map.procedures[static_cast<std::size_t>(owner)].name
               : "";
}

// The map counts from the start of the image; adding the load offset gives the address in the
// segment, as memory reads and writes need it.
uint16_t cell_of(const tavo::MappedVariable& v) { return static_cast<uint16_t>(v.offset + tavorun::kLoadOffset); }

std::vector<ShownName> variables_of(const DebugProgram& program, const std::string& scope)
{
    std::vector<ShownName> found;
    for (const tavo::MappedVariable& v : program.map.variables)
        if (tavo::same_name(v.scope, scope))
            found.push_back({v.name, false, 0, cell_of(v)});
    return found;
}

// The pointer leads into the program's own symbol table and is valid no longer than that.
const tavo::Symbol* constant_named(const DebugProgram& program, const std::string& scope, const std::string& name)
{
    for (const tavo::Symbol& s : program.compiled.compilation.symbols)
        if (s.kind == tavo::SymbolKind::Constant && tavo::same_name(s.scope, scope) && tavo::same_name(s.name, name))
            return &s;
    return nullptr;
}

// A variable or constant of `scope` (empty: the globals).
bool find_in(const DebugProgram& program, const std::string& scope, const std::string& name, Operand& operand)
{
    // Variables are searched before constants, so a variable wins if both bear the name in one
    // scope.
    for (const tavo::MappedVariable& v : program.map.variables)
        if (tavo::same_name(v.scope, scope) && tavo::same_name(v.name, name)) {
            operand.kind = Operand::Kind::kCell;
            operand.cell = cell_of(v);
            return true;
        }
    if (const tavo::Symbol* c = constant_named(program, scope, name)) {
        operand.kind = Operand::Kind::kNumber;
        operand.number = c->value;
        return true;
    }
    return false;
}

} // namespace

std::vector<ShownName> local_variables(const DebugProgram& program, int owner)
{
    const std::string scope = scope_of(program, owner);
    // An empty scope must not reach variables_of, which would return the globals as the main
    // program's locals.
    return scope.empty() ? std::vector<ShownName>{} : variables_of(program, scope);
}

std::vector<ShownName> global_variables(const DebugProgram& program) { return variables_of(program, ""); }

std::vector<ShownName> constants_in_scope(const DebugProgram& program, int owner)
{
    const std::string scope = scope_of(program, owner);
    std::vector<ShownName> found;
    auto add = [&](const std::string& in) {
        for (const tavo::Symbol& s : program.compiled.compilation.symbols) {
            Operand hidden;
            // A global constant is left out if the procedure has a variable or constant of the
            // same name, as resolve_name would find that one. The operand just receives the unused
            // result.
            if (s.kind != tavo::SymbolKind::Constant || !tavo::same_name(s.scope, in) ||
                (in.empty() && !scope.empty() && find_in(program, scope, s.name, hidden)))
                continue;
            found.push_back({s.name, true, s.value, 0});
        }
    };
    if (!scope.empty())
        add(scope);
    add("");
    return found;
}

bool resolve_name(const DebugProgram& program, int owner, const std::string& name, Operand& operand, std::string& error)
{
    const std::string scope = scope_of(program, owner);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
        // A qualified name is searched in that procedure alone: P.X fails if P has no X, even when
        // a global X exists.
        const std::string procedure = name.substr(0, dot), local = name.substr(dot + 1);
        for (const tavo::MappedProcedure& p : program.map.procedures)
            if (tavo::same_name(p.name, procedure)) {
                if (find_in(program, p.name, local, operand))
                    return true;
                error = "procedure " + p.name + " has no variable or constant " + local;
                return false;
            }
        error = "no procedure is named " + procedure;
        return false;
    }
    // The procedure's own names come before the globals, so a local X hides a global X.
    if ((!scope.empty() && find_in(program, scope, name, operand)) || find_in(program, "", name, operand))
        return true;
    for (const tavo::MappedProcedure& p : program.map.procedures)
        if (tavo::same_name(p.name, name)) {
            error = p.name + " is a procedure, not a value";
            return false;
        }
    // Registers come last, so a program's own variable called AX or the like keeps its meaning if
    // a register has that name. The index found is the one register_slot takes.
    for (int i = 0; i < static_cast<int>(std::size(kRegisterNames)); ++i)
        if (tavo::same_name(kRegisterNames[i], name)) {
            operand.kind = Operand::Kind::kRegister;
            operand.reg = i;
            return true;
        }
    error = "no variable or constant is named " + name + (program.has_source ? "" : " (the program has no source)");
    return false;
}

} // namespace tavodap
