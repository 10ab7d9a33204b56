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

#include "api.h"
#include "api_parts.h"
#include "cp437.h"
#include "machine_trace.h"
#include "program_trace.h"

namespace play {

namespace {

json trace_json(const Trace& trace)
{
    json steps = json::array();
    for (const TraceStep& s : trace.steps) {
        json stack = json::array();
        for (const Frame& f : s.stack)
            stack.push_back({{"procedure", bytes_to_utf8(f.procedure)}, {"line", f.line}});
        steps.push_back({{"line", s.line},
                         {"changed", s.changed},
                         {"values", s.values},
                         {"stack", std::move(stack)},
                         {"output", s.output}});
    }
    json variables = json::array();
    for (const std::string& v : trace.variables)
        variables.push_back(bytes_to_utf8(v));
    return {{"variables", std::move(variables)},
            {"limit", trace.limit},
            {"limit_reached", trace.limit_reached},
            {"steps", std::move(steps)}};
}

} // namespace

void Api::install_trace(httplib::Server& server)
{
    server.Post("/api/trace", guarded([this](const httplib::Request& req, httplib::Response& res) {
                    ProgramRequest program;
                    if (!start_program(req, res, program))
                        return;
                    TracedRun traced = trace_program(settings_, program.place->folder->path(), program.request.source,
                                                     program.compilation, program.request.input, program.place->gone);
                    if (traced.run.abandoned)
                        return;
                    if (traced.run.failure) {
                        answer_error(res, 500, traced.run.failure->message);
                        return;
                    }
                    program.body["run"] = run_json(*traced.run.outcome);
                    program.body["trace"] = trace_json(*traced.trace);
                    program.body["machine"] = machine_json(*traced.machine);
                    answer(res, 200, program.body);
                }));
}

} // namespace play
