// A traced run for the page's stepper: tavo-run compiles the source itself
// and writes its trace table (with the call stack and the output position
// of every step) and its record of instructions into pipes, which are read
// here as they come into steps the page can replay. The run is recorded whole, up to a number of steps
// and as much as an answer may hold, and the page steps through the
// record: no program waits on the server between two clicks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/compiler.h"
#include "machine_trace.h"
#include "program_run.h"
#include "settings.h"
#include "table_lines.h"

namespace play {

struct Frame {
    std::string procedure;
    long line = 0; // of the call
};

// One row of the table: the source line whose code ran, what the variables
// held after it, and, as it began, the calls active and the output so far.
struct TraceStep {
    long line = 0;
    std::vector<std::size_t> changed; // indexes into the variables
    std::vector<int32_t> values;      // every variable, after the step
    std::vector<Frame> stack;         // outermost first
    uint64_t output = 0;              // bytes of output written before the step
};

// Takes each step as it is read; false: no more are wanted (the record ends
// before this one).
using StepSink = std::function<bool(const TraceStep&)>;

// What a traced run recorded, besides the steps themselves.
struct TraceSummary {
    std::vector<std::string> variables; // as the table names them, in declaration order
    uint64_t limit = 0;                 // the most steps the record could hold
    uint64_t steps = 0;
    bool limit_reached = false; // the run went on unrecorded after the steps
};

// Reads tavo-run's trace table (--trace-columns=stack,output) piece by
// piece, in whatever pieces it arrives, holding no more than a row.
class TraceTableReader {
public:
    TraceTableReader(const std::vector<std::string>& variables, StepSink sink);
    TraceTableReader(const TraceTableReader&) = delete;
    TraceTableReader& operator=(const TraceTableReader&) = delete;
    void add(const char* bytes, std::size_t size) { table_.add(bytes, size); }
    // At the end of the table: false when it could not be read (error()).
    bool finish() { return table_.finish(); }
    const std::string& error() const { return table_.error(); }
    uint64_t steps() const { return steps_; }
    bool limit_reached() const { return table_.limit_reached(); }

private:
    TableLines::Row take(std::string_view row);
    bool read_row(std::string_view line, TraceStep& step) const;

    std::vector<std::string> variables_;
    std::map<std::string_view, std::size_t> index_;
    StepSink sink_;
    std::vector<int32_t> values_;
    uint64_t steps_ = 0;
    TableLines table_;
};

struct TracedRun {
    std::optional<TraceSummary> trace;
    Run run;
};

// The variables of a compilation as the trace table names them.
std::vector<std::string> traced_variables(const tavo::Compilation& compilation);

// The most instructions a traced run records.
uint64_t instruction_limit(const Settings& settings);

// Traces the source (compiled without errors as `compilation`) in `folder`
// with `input` as its standard input, handing each step to `sink` and the
// run's instructions to `instructions`.
TracedRun trace_program(const Settings& settings, const std::string& folder, const std::string& source,
                        const tavo::Compilation& compilation, const std::string& input,
                        const std::function<bool()>& abandoned, const StepSink& sink,
                        InstructionTableReader& instructions);

} // namespace play
