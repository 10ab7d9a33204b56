// POST /api/trace {"source", "input"?, "name"?}: the fields of /api/compile
// and, when the compilation succeeded, "run" as /api/run gives it and
// "trace": the recorded steps of that run, which the page replays.
//
//   "trace": {"variables": ["i", "p.k"], "limit": 10000, "limit_reached": false,
//             "steps": [{"line": 4, "changed": [0], "values": [2, 0],
//                        "stack": [{"procedure": "p", "line": 9}], "output": 0}, ...]}
//
// A step is one row of tavo-run's trace table: "line" ran, "changed" names
// the variables it changed, "values" holds every variable after it (all
// start at 0), "stack" the procedure calls active as it began (outermost
// first, with the line of each call) and "output" how many characters of
// run.output had been written before it. "machine" is the same run
// instruction by instruction (machine_trace.h).
//
// The whole answer stays within kLargestAnswer, whatever the program does:
// the steps and the instructions are written as JSON text as they are
// read, each record in a room of its own, and a record ends
// (limit_reached, with "limit" the number it holds) before the one that
// would not fit.

#include <charconv>
#include <map>

#include "api.h"
#include "api_parts.h"
#include "cp437.h"
#include "machine_trace.h"
#include "program_trace.h"

namespace play {

namespace {

constexpr std::size_t kLargestAnswer = 64 << 20;
// The instructions get this part of the answer's room (8 MB: at the page's
// usual limit of 10000 they take about 2 MB), the steps the rest.
constexpr std::size_t kMachineShare = 8;
// The JSON of a run is at most this (output, screen and message, each
// byte up to 6 characters of JSON) for `max_output` bytes of output.
std::size_t largest_run_json(std::size_t max_output) { return 6 * (max_output + 25 * 80 + (64 << 10)) + 4096; }

std::string json_text(const std::string& bytes)
{
    return json(bytes_to_utf8(bytes)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The "steps" array, written step by step into room made once.
class StepsText {
public:
    StepsText(std::size_t capacity, std::size_t room) : room_(room)
    {
        text_.reserve(capacity);
        text_ = "[";
    }
    // False when the step does not fit.
    bool add(const TraceStep& s)
    {
        const std::size_t before = text_.size();
        if (before > 1)
            text_ += ',';
        text_ += "{\"line\":";
        number(s.line);
        text_ += ",\"changed\":[";
        for (std::size_t i = 0; i < s.changed.size(); ++i) {
            if (i > 0)
                text_ += ',';
            number(s.changed[i]);
        }
        text_ += "],\"values\":[";
        for (std::size_t i = 0; i < s.values.size(); ++i) {
            if (i > 0)
                text_ += ',';
            number(s.values[i]);
            if (text_.size() > room_)
                break;
        }
        text_ += "],\"stack\":[";
        for (std::size_t i = 0; i < s.stack.size() && text_.size() <= room_; ++i) {
            if (i > 0)
                text_ += ',';
            text_ += "{\"procedure\":";
            text_ += name(s.stack[i].procedure);
            text_ += ",\"line\":";
            number(s.stack[i].line);
            text_ += '}';
        }
        text_ += "],\"output\":";
        number(s.output);
        text_ += '}';
        if (text_.size() + 1 <= room_)
            return true;
        text_.resize(before);
        return false;
    }
    // The array, with `before` in front of it and `after` behind.
    std::string finish(const std::string& before, const std::string& after)
    {
        text_ += ']';
        text_.insert(0, before);
        text_ += after;
        return std::move(text_);
    }

private:
    template <typename T> void number(T value)
    {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        text_.append(digits, end);
    }
    // A procedure's name as JSON; the names repeat in every frame.
    const std::string& name(const std::string& procedure)
    {
        auto it = names_.find(procedure);
        if (it == names_.end())
            it = names_.emplace(procedure, json_text(procedure)).first;
        return it->second;
    }

    std::string text_;
    const std::size_t room_;
    std::map<std::string, std::string> names_;
};

} // namespace

void Api::trace_endpoint(const HttpRequest& req, HttpResponse& res)
{
    ProgramRequest program;
    if (!start_program(req, res, program))
        return;
    json variables = json::array();
    for (const std::string& v : traced_variables(program.compilation))
        variables.push_back(bytes_to_utf8(v));
    const std::string variables_text = variables.dump(-1, ' ', false, json::error_handler_t::replace);
    // What the answer holds besides the steps, at most.
    const std::size_t rest = program.body.dump(-1, ' ', false, json::error_handler_t::replace).size() +
                             largest_run_json(settings_.max_output) + variables_text.size() + 4096;
    const std::size_t room = rest < kLargestAnswer ? kLargestAnswer - rest : 0;
    StepsText steps(kLargestAnswer, room - room / kMachineShare);
    InstructionTableReader instructions(traced_variables(program.compilation), room / kMachineShare);
    TracedRun traced = trace_program(
        settings_, program.place->folder->path(), program.request.source, program.compilation, program.request.input,
        program.place->gone, [&steps](const TraceStep& step) { return steps.add(step); }, instructions);
    if (traced.run.abandoned)
        return;
    if (traced.run.failure) {
        answer_error(res, 500, traced.run.failure->message);
        return;
    }
    const TraceSummary& trace = *traced.trace;
    program.body["run"] = run_json(*traced.run.outcome);
    std::string body = program.body.dump(-1, ' ', false, json::error_handler_t::replace);
    body.pop_back(); // the closing brace: "trace" follows
    body += ",\"trace\":{\"variables\":" + variables_text + ",\"limit\":" + std::to_string(trace.limit) +
            ",\"limit_reached\":" + (trace.limit_reached ? "true" : "false") + ",\"steps\":";
    res.status = 200;
    std::string text = steps.finish(body, "},\"machine\":");
    instructions.write_json(text, instruction_limit(settings_));
    text += '}';
    res.set_content(std::move(text), kJsonType);
}

} // namespace play
