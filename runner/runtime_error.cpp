/*
 * Turns the way a run ended into an error with a kind, a text and a place in the source, and
 * formats it. An end that is no runtime error is turned away by describe; for the others
 * locate_stop finds the place with a program map, which is either handed in or made here by
 * compiling the source again. The formatting functions rely on a RuntimeError filled this way and
 * add only the caret's column.
 */
#include "runtime_error.h"

#include <cstdio>

#include "diagnostic_printer.h"
#include "library/hints.h"

namespace tavorun {

namespace {

std::string seconds_text(double seconds)
{
    // "%g" drops trailing zeros: 10.0 gives "10" and 0.5 gives "0.5", where std::to_string would
    // give "10.000000".
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

// What went wrong, in the words a student reads; false for an end that is
// no runtime error.
bool describe(const RunResult& result, const Limits& limits, RuntimeError& error)
{
    switch (result.stop) {
    case Stop::kDivideOverflow:
        error.kind = "divide-overflow";
        error.text = "division by zero, or a quotient too large for 32 bits";
        return true;
    case Stop::kTimeLimit:
        error.kind = "time-limit";
        error.text = "stopped after " + seconds_text(limits.seconds) + " s (the time limit)";
        return true;
    case Stop::kInstructionLimit:
        error.kind = "instruction-limit";
        error.text = "stopped after " + std::to_string(limits.instructions) + " instructions (the instruction limit)";
        return true;
    case Stop::kFault:
        error.kind = "fault";
        error.text = "processor fault: " + result.message;
        return true;
    default: return false;
    }
}

// The column a caret stands at: the operator's, else the line's first
// character that is not blank.
long caret_column(const RuntimeError& error, const CompiledSource& compiled)
{
    if (error.place.column > 0)
        return error.place.column;
    std::string_view line;
    if (!tavo::find_source_line(compiled.source, error.place.line, line))
        return 0;
    // Columns count from 1 and a tab counts as one character: in "\tx = 1;" the first other
    // character is at index 1, so the column is 2. A blank line gives 0, as does a line that is
    // not found.
    const std::size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? 0 : static_cast<long>(first) + 1;
}

} // namespace

bool find_runtime_error(const RunResult& result, const Limits& limits, const Machine& machine, CompiledSource& compiled,
                        const std::vector<uint8_t>& image, const tavo::ProgramMap* traced, RuntimeError& error)
{
    // Asked before any map is made, so that a run with an ordinary end does not pay for a second
    // compilation.
    if (!describe(result, limits, error))
        return false;
    // Declared at this level because `traced` may point to it until the call below returns.
    tavo::ProgramMap made;
    std::string unused;
    // The order matters: map_afterwards fills in the listing and the operators' places that
    // map_program then reads. If either step fails, `traced` stays null and the error is still
    // reported, without a place found for it.
    if (traced == nullptr && map_afterwards(compiled, image) &&
        tavo::map_program(compiled.compilation, compiled.listing, image.size(), made, unused))
        traced = &made;
    return place_runtime_error(result, limits, machine, traced, error);
}

bool place_runtime_error(const RunResult& result, const Limits& limits, const Machine& machine,
                         const tavo::ProgramMap* map, RuntimeError& error)
{
    // describe assigns the text afresh, so calling it a second time after find_runtime_error
    // repeats nothing, and the line number below is appended once.
    if (!describe(result, limits, error))
        return false;
    if (map != nullptr)
        error.place = locate_stop(*map, result, machine);
    // A limit names the line in its text too: the loop a student looks for.
    if (error.place.line > 0 && (result.stop == Stop::kTimeLimit || result.stop == Stop::kInstructionLimit))
        error.text += " at line " + std::to_string(error.place.line);
    return true;
}

std::string shown_runtime_error(const RuntimeError& error, const CompiledSource& compiled, bool colour)
{
    return DiagnosticPrinter(compiled.path, compiled.source, colour)
        .runtime_error(error.place.line, caret_column(error, compiled), error.text);
}

std::string runtime_error_line(const RuntimeError& error, const CompiledSource& compiled)
{
    std::string line = shown_runtime_error(error, compiled, false);
    // Without a line break, find gives npos and the whole text is returned.
    return line.substr(0, line.find('\n'));
}

std::string runtime_error_record(const RuntimeError& error)
{
    // The text comes last, so a tab inside a fault's message cannot shift the fields before it.
    return std::string(error.kind) + "\t" + std::to_string(error.place.line) + "\t" +
           std::to_string(error.place.column) + "\t" + error.text + "\n";
}

} // namespace tavorun
