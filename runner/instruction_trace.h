// The machine-level record of a traced run (--trace-instructions=FILE): one
// row before each instruction of the program's image runs (the runtime
// library's included), with the line step it belongs to, its NAS line, the
// registers and the top of the stack as the instruction finds them, and
// the variables the instruction before it changed. The playground's
// stepper replays it instruction by instruction.
//
// Rows are numbered from 1. `step` counts the moves from one source line's
// code to another's exactly as the trace table's `step` column does (0
// before the first line); `line` is that step's line, also while the
// runtime library runs for it. Registers are hexadecimal (8 digits, IP and
// FLAGS 4); `stack` holds the words from SP up (at most 8, not above the
// stack's top), hexadecimal; `changes` reads as in the trace table. Past
// the limit of rows a line says so, the hook goes and the run goes on at
// full speed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "library/program_map.h"
#include "machine/machine.h"

namespace tavorun {

class InstructionTracer {
public:
    // `image_size` bytes of code and data at the load offset; `limit` rows
    // at most (0: no limit).
    InstructionTracer(const tavo::ProgramMap& map, std::size_t image_size, uint64_t limit, std::FILE* out);
    InstructionTracer(const InstructionTracer&) = delete;
    InstructionTracer& operator=(const InstructionTracer&) = delete;

    // Writes the header and puts the hook on `machine`, before it runs.
    bool attach(Machine& machine, std::string& error);
    void finish();
    bool write_failed() const { return std::ferror(out_) != 0; }

private:
    static void on_code(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    void record(uint16_t offset);
    std::string changes();
    void stop_tracing();

    const tavo::ProgramMap& map_;
    std::size_t image_size_;
    uint64_t limit_;
    std::FILE* out_;
    Machine* machine_ = nullptr;
    uc_engine* uc_ = nullptr;
    uc_hook hook_ = 0;
    bool tracing_ = false;
    uint64_t rows_ = 0;
    long line_ = 0;
    uint64_t step_ = 0;
    uint32_t data_begin_ = 0, data_end_ = 0; // image offsets of the variables' cells
    std::vector<uint8_t> cells_, cells_before_;
    std::string row_;
};

} // namespace tavorun
