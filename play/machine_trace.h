// The machine level of a traced run, for the page's stepper: tavo-run's
// record of every instruction (--trace-instructions, see
// runner/instruction_trace.h), read from its pipe as it comes, bounded like
// the trace of lines.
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
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "table_lines.h"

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

// Reads tavo-run's table of instructions piece by piece, in whatever pieces
// it arrives, and writes the "instructions" array's JSON text as it goes,
// holding no more than a row besides: the record ends (limit_reached)
// before the instruction whose text would pass `room` bytes.
class InstructionTableReader {
public:
    InstructionTableReader(const std::vector<std::string>& variables, std::size_t room);
    InstructionTableReader(const InstructionTableReader&) = delete;
    InstructionTableReader& operator=(const InstructionTableReader&) = delete;
    void add(const char* bytes, std::size_t size) { table_.add(bytes, size); }
    // At the end of the table: false when it could not be read (error()).
    bool finish() { return table_.finish(); }
    const std::string& error() const { return table_.error(); }
    // Appends the "machine" object's JSON text to `answer`, and lets go of
    // its own; `limit` is the most instructions the run was asked to
    // record (the record holds fewer when it ended for its size).
    void write_json(std::string& answer, uint64_t limit);

private:
    TableLines::Row take(std::string_view row);
    bool append(const Instruction& row);

    std::map<std::string, std::size_t, std::less<>> index_;
    const std::size_t room_;
    std::string text_ = "[";
    uint64_t rows_ = 0;
    TableLines table_;
};

} // namespace play
