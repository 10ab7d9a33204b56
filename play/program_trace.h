// A traced run for the page's stepper: tavo-run compiles the source itself
// and writes its trace table (with the call stack and the output position
// of every step), which is read back here into steps the page can replay.
// The run is recorded whole, up to a number of steps, and the page steps
// through the record: no program waits on the server between two clicks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/compiler.h"
#include "machine_trace.h"
#include "program_run.h"
#include "settings.h"

namespace play {

struct Frame {
    std::string procedure;
    long line = 0; // of the call
};

// One row of the table: the source line whose code ran, what the variables
// held after it, and, as it began, the calls active and the output so far.
struct TraceStep {
    long line = 0;
    std::vector<std::size_t> changed; // indexes into Trace::variables
    std::vector<int32_t> values;      // every variable, after the step
    std::vector<Frame> stack;         // outermost first
    uint64_t output = 0;              // bytes of output written before the step
};

struct Trace {
    std::vector<std::string> variables; // as the table names them, in declaration order
    std::vector<TraceStep> steps;
    uint64_t limit = 0;
    bool limit_reached = false; // the run went on untraced after `limit` steps
};

struct TracedRun {
    std::optional<Trace> trace;
    std::optional<MachineTrace> machine; // the instructions of the same run, for stepping by instruction
    Run run;
};

// Traces the source (compiled without errors as `compilation`) in `folder`
// with `input` as its standard input.
TracedRun trace_program(const Settings& settings, const std::string& folder, const std::string& source,
                        const tavo::Compilation& compilation, const std::string& input,
                        const std::function<bool()>& abandoned);

// The steps of a trace table of tavo-run (--trace-columns=stack,output), or
// why it cannot be read.
std::optional<Trace> read_trace_table(const std::string& table, const std::vector<std::string>& variables,
                                      std::string& error);

} // namespace play
