// A traced run for the page's stepper: tavo-run compiles the source itself
// and writes its trace table (with the call stack and the output position
// of every step) into a pipe, which is read here as it comes into steps
// the page can replay. The run is recorded whole, up to a number of steps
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
    void add(const char* bytes, std::size_t size);
    // At the end of the table: false when it could not be read (error()).
    bool finish();
    const std::string& error() const { return error_; }
    uint64_t steps() const { return steps_; }
    bool limit_reached() const { return limit_reached_; }

private:
    void read_line(std::string_view line);
    bool read_row(std::string_view line, TraceStep& step) const;
    void stop_recording() { stopped_ = limit_reached_ = true; }

    std::vector<std::string> variables_;
    std::map<std::string_view, std::size_t> index_;
    StepSink sink_;
    std::string partial_; // the start of a row whose end has not come yet
    std::vector<int32_t> values_;
    uint64_t lines_ = 0;
    uint64_t steps_ = 0;
    bool header_seen_ = false;
    bool limit_reached_ = false;
    bool stopped_ = false; // what comes is dropped
    std::string error_;
};

struct TracedRun {
    std::optional<TraceSummary> trace;
    Run run;
};

// The variables of a compilation as the trace table names them.
std::vector<std::string> traced_variables(const tavo::Compilation& compilation);

// Traces the source (compiled without errors as `compilation`) in `folder`
// with `input` as its standard input, handing each step to `sink`.
TracedRun trace_program(const Settings& settings, const std::string& folder, const std::string& source,
                        const tavo::Compilation& compilation, const std::string& input,
                        const std::function<bool()>& abandoned, const StepSink& sink);

} // namespace play
