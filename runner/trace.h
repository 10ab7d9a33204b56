// The trace table of a run: one row each time execution moves from the code
// of one source line to the code of another, with the variables that step
// changed.
//
// A code hook on the bytes that hold source lines' code sees each
// instruction there before it runs; only a change of line does any work
// (the variables' cells are read, compared and the row written). Runtime
// library code lies outside the hook and so counts to the line that called
// it: the last line whose code ran. (Its return address is no guide: the
// runtime routines pop it into a register on entry.) The prologue runs
// before any line and makes no row. Without --trace there is no hook at all.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unicorn/unicorn.h>

#include "instruction_trace.h"
#include "library/program_map.h"
#include "machine/machine.h"
#include "machine/terminal.h"
#include "source_program.h"

namespace tavorun {

struct TraceOptions {
    bool on = false;                    // --trace was given
    bool tuned = false;                 // one of the options that shape the table was given
    std::string file;                   // empty: standard error
    uint64_t limit = 10000;             // rows; past it the run goes on untraced
    std::vector<long> breaks;           // only the rows of these lines; empty: every row
    bool stack_column = false;          // a column with the procedure calls active when the step began
    bool output_column = false;         // a column with the bytes of output written when the step began
    std::string instructions_file;      // --trace-instructions=FILE: the machine-level record (instruction_trace.h)
    uint64_t instruction_limit = 10000; // its rows; past them the run goes on without it
};

// Takes --trace[=FILE], --trace-limit=N, --break=LINE,
// --trace-columns=stack,output, --trace-instructions=FILE and
// --trace-instruction-limit=N: true when `name` is one of them; `error` is
// set when its value is wrong.
bool parse_trace_option(const std::string& name, bool has_value, const std::string& value, TraceOptions& options,
                        std::string& error);

// The source lines as the compiler counts them (CR LF, CR or a lone LF end
// a line), trimmed, with tabs and other control characters as spaces;
// element 0 stands for no line.
std::vector<std::string> source_line_texts(std::string_view source);

class Tracer {
public:
    // `output_position` tells how many bytes the program has written so far;
    // `before_row` runs before each row is written (e.g. to flush the
    // program's own output first when both go to one terminal).
    Tracer(const tavo::ProgramMap& map, std::vector<std::string> lines, const TraceOptions& options, std::FILE* out,
           std::function<uint64_t()> output_position, std::function<void()> before_row);
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

    // Writes the header and puts the hook on `machine`, whose image was
    // loaded and has not run yet.
    bool attach(Machine& machine, std::string& error);
    // After the run: the row of the last step, and the end of the table.
    void finish();
    bool write_failed() const { return std::ferror(out_) != 0; }

private:
    static void on_code(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    void enter(long line);
    void end_step();
    void read_values(std::vector<int32_t>& values);
    std::string stack_text();
    void write_row();
    void stop_tracing();

    const tavo::ProgramMap& map_;
    std::vector<std::string> lines_;
    TraceOptions options_;
    std::FILE* out_;
    std::function<uint64_t()> output_position_;
    std::function<void()> before_row_;
    std::vector<bool> shown_lines_; // by line number; empty: every line

    Machine* machine_ = nullptr;
    uc_engine* uc_ = nullptr;
    uc_hook hook_ = 0;
    bool tracing_ = false;
    uint32_t data_begin_ = 0, data_end_ = 0; // image offsets of the variables' cells
    std::vector<uint8_t> cells_;

    long line_ = 0;               // the line whose code runs, 0 before the first
    bool shown_ = false;          // this step makes a row
    uint64_t step_ = 0;           // its number
    uint64_t rows_ = 0;           // rows written
    bool have_before_ = false;    // before_ holds the cells' values as they are now
    std::vector<int32_t> before_; // at the start of the step
    std::vector<int32_t> after_;  // at its end
    std::string stack_;           // the stack column of this step
    uint64_t output_at_ = 0;      // the output column of this step
    std::string row_;
};

// --trace around one run: the table's file, the program's map and the
// tracer.
class TracedRun {
public:
    TracedRun() = default;
    ~TracedRun();
    TracedRun(const TracedRun&) = delete;
    TracedRun& operator=(const TracedRun&) = delete;

    // Before the run: false, with `error` saying why, when the table cannot
    // be written or nasm's listing does not fit the program.
    bool start(const TraceOptions& options, const CompiledSource& compiled, std::size_t image_size, Machine& machine,
               Terminal& output, std::string& error);
    // The program's map, once started.
    const tavo::ProgramMap* map() const { return tracer_ ? &map_ : nullptr; }
    // After the run, once the terminal shows its own screen again, with
    // `last_line` (when not empty) as the table's last line: false when the
    // table could not be written.
    bool finish(std::string& error, const std::string& last_line = "");

private:
    tavo::ProgramMap map_;
    std::FILE* file_ = nullptr;
    bool own_file_ = false;
    bool deferred_ = false; // the table goes to standard error after the run
    std::string name_;
    std::unique_ptr<Tracer> tracer_;
    std::FILE* instructions_file_ = nullptr;
    std::string instructions_name_;
    std::unique_ptr<InstructionTracer> instructions_;
};

} // namespace tavorun
