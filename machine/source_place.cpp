#include "source_place.h"

#include <algorithm>
#include <iterator>

#include "image.h"
#include "pc.h"

namespace tavorun {

namespace {

// The place of the CALL (of `routine`, when given) that returns to segment
// offset `back`.
SourcePlace called_from(const tavo::ProgramMap& map, uint32_t back, const tavo::MappedRoutine* routine = nullptr)
{
    if (back < kLoadOffset)
        return {};
    const tavo::RoutineCall* call = map.routine_call_returning_to(back - kLoadOffset);
    if (call == nullptr || call->line == tavo::NO_SOURCE_LINE ||
        (routine != nullptr && &map.routines[call->routine] != routine))
        return {};
    if (call->operator_at.line > 0)
        return {call->operator_at.line, call->operator_at.column};
    return {call->line, 0};
}

bool in_source_code(const tavo::ProgramMap& map, uint16_t offset)
{
    return offset >= kLoadOffset && map.line_at(uint32_t{offset} - kLoadOffset) != tavo::NO_SOURCE_LINE;
}

// Where the runtime routine `stopped` stands in returns into source code: a
// copy of the machine runs on until it does. Routines are short and end in
// a RET (their loops are bounded by what they write or read), so a bounded
// run suffices; their output goes nowhere and a read gets the end of input.
bool return_into_source(const tavo::ProgramMap& map, const Machine& stopped, uint16_t& back)
{
    std::vector<uint8_t> memory(kSegmentSize);
    if (!stopped.read_memory(0, memory.data(), memory.size()))
        return false;
    Pc copy("", uint64_t{1} << 20);
    std::string error;
    if (!copy.machine().load(memory, true, error) || !copy.machine().set_registers(stopped.registers()))
        return false;
    RunUntil until;
    until.step = [&map](uint16_t offset) { return in_source_code(map, offset); };
    Limits limits;
    limits.seconds = 2;
    limits.instructions = 1000000;
    const RunResult result = copy.machine().run(limits, until);
    back = result.stop_offset;
    return result.stop == Stop::kStep;
}

// The routines whose code calls `routine`, or calls one that does, and the
// routine itself.
std::vector<const tavo::MappedRoutine*> callers_of(const tavo::ProgramMap& map, const tavo::MappedRoutine* routine)
{
    std::vector<const tavo::MappedRoutine*> found{routine};
    for (std::size_t known = 0; known < found.size(); ++known)
        for (const tavo::RoutineCall& call : map.routine_calls) {
            const tavo::MappedRoutine* from = map.routine_at(call.return_offset);
            if (call.line == tavo::NO_SOURCE_LINE && from != nullptr && &map.routines[call.routine] == found[known] &&
                std::find(found.begin(), found.end(), from) == found.end())
                found.push_back(from);
        }
    return found;
}

// For an inexact stop (RunResult::exact) in `routine`, whose state may be
// some instructions on from IP: the routines keep their return address in
// CX or DX or on top of the stack, so the values there that are the return
// address of a call from source code of this routine (or of one that calls
// it) name the line; several lines, or none: not known.
SourcePlace caller_of_inexact_stop(const tavo::ProgramMap& map, const tavo::MappedRoutine* routine,
                                   const RunResult& result, const Machine& machine)
{
    constexpr int kWords = 16;
    std::vector<uint32_t> values = {result.registers.ecx & 0xFFFF, result.registers.edx & 0xFFFF};
    uint16_t words[kWords] = {};
    if (machine.read_memory(static_cast<uint16_t>(result.registers.esp), words, sizeof words))
        values.insert(values.end(), std::begin(words), std::end(words));
    const std::vector<const tavo::MappedRoutine*> routines = callers_of(map, routine);
    SourcePlace place;
    for (uint32_t value : values) {
        const tavo::RoutineCall* call =
            value >= kLoadOffset ? map.routine_call_returning_to(value - kLoadOffset) : nullptr;
        if (call == nullptr || call->line == tavo::NO_SOURCE_LINE ||
            std::find(routines.begin(), routines.end(), &map.routines[call->routine]) == routines.end())
            continue;
        if (place.line != 0 && place.line != call->line)
            return {};
        place.line = call->line;
    }
    return place;
}

} // namespace

SourcePlace locate_stop(const tavo::ProgramMap& map, const RunResult& result, const Machine& machine)
{
    const uint16_t at = result.stop_offset;
    if (in_source_code(map, at))
        return {map.line_at(uint32_t{at} - kLoadOffset), 0};
    const tavo::MappedRoutine* routine = at >= kLoadOffset ? map.routine_at(uint32_t{at} - kLoadOffset) : nullptr;
    if (routine == nullptr || result.stop == Stop::kFault)
        return {};
    if (result.stop == Stop::kDivideOverflow) {
        const bool divides = routine->label == "_div_" || routine->label == "_mod_";
        if (!divides || uint32_t{at} - kLoadOffset == routine->entry)
            return {};
        return called_from(map, result.registers.ecx & 0xFFFF, routine);
    }
    if (!result.exact)
        return caller_of_inexact_stop(map, routine, result, machine);
    uint16_t back = 0;
    if (!return_into_source(map, machine, back))
        return {};
    const SourcePlace place = called_from(map, back);
    return {place.line, 0}; // the statement that was running, not an operator
}

} // namespace tavorun
