// The machine level of a traced run, for the page's stepper: tavo-run's
// record of every instruction (--trace-instructions, see
// runner/instruction_trace.h) read back, bounded like the trace of lines.
//
// In /api/trace's answer, beside "trace":
//
//   "machine": {"limit": 10000, "limit_reached": false,
//               "registers": ["EAX", "EBX", ..., "IP", "FLAGS"],
//               "instructions": [{"step": 2, "line": 5, "nas": 15, "registers": [0, 2, ...],
//                                 "stack": [5, 0, 0], "changed": [0], "values": [5]}, ...]}
//
// An instruction is about to run: "nas" is its NAS line, "step" the trace's
// step it belongs to (0 before the first line), "line" that step's line,
// "registers" their values as it finds them (unsigned), "stack" the words
// from SP up (at most 8), and "changed" the variables (indexes into the
// trace's "variables") that the instruction before it changed, with their
// new "values".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace play {

struct Instruction {
    uint64_t step = 0;
    long line = 0;
    long nas = 0;
    std::vector<uint32_t> registers; // EAX ... ESP, IP, FLAGS
    std::vector<uint32_t> stack;
    std::vector<std::size_t> changed;
    std::vector<int32_t> values;
};

struct MachineTrace {
    std::vector<Instruction> instructions;
    uint64_t limit = 0;
    bool limit_reached = false;
};

// The rows of tavo-run's table of instructions (`variables` as the trace
// names them), or why it cannot be read.
std::optional<MachineTrace> read_instruction_table(const std::string& table, const std::vector<std::string>& variables,
                                                   std::string& error);

nlohmann::json machine_json(const MachineTrace& trace);

} // namespace play
