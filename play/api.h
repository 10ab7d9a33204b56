// The JSON API of tavo-play:
//   POST /api/compile   {"source", "name"?}          the compilation, and its
//                                                    messages as presented
//                                                    ("all_messages"?, "warnings_off"?)
//   POST /api/run       {"source", "input"?, "name"?} the compilation and, when
//                                                    it succeeded, the run
//   POST /api/download  {"source", "file", "name"?}  NAME.TVS, NAME.NAS or NAME.COM
//   POST /api/trace     {"source", "input"?, "name"?} the compilation and, when
//                                                    it succeeded, the run and its
//                                                    steps (trace_api.cpp)
//   GET  /api/examples                               the example programs
//   GET  /api/assignments                            the assignments (assignment_api.cpp)
//   POST /api/test      {"assignment", "source", "name"?} the compilation and, when
//                                                    it succeeded, the assignment's
//                                                    cases run on it
// Mistakes of the client are answered with 4xx and {"error": "..."}.
//
// Compilations wait for a turn on one queue, requests that run children
// (nasm, tavo-run) on another; each takes its share of the memory budget
// while it works.
#pragma once

#include <string>

#include "assignments.h"
#include "http_server.h"
#include "memory_budget.h"
#include "rate_limit.h"
#include "settings.h"
#include "work_queue.h"

namespace play {

struct Workplace;
struct ProgramRequest;

class Api {
public:
    // `work_root` is the folder below which requests make their own;
    // `examples` the answer of /api/examples; `assignments` those of
    // /api/assignments and /api/test.
    Api(const Settings& settings, std::string work_root, std::string examples, const Assignments& assignments,
        MemoryBudget& memory);
    // Answers a request for `path` (below /api/): at once, or when its turn
    // comes.
    void serve(const std::string& path, HttpRequest request, Reply reply);
    // Refuses what waits and ends the queues' threads once the running
    // requests are done.
    void stop();

private:
    using Endpoint = void (Api::*)(const HttpRequest&, HttpResponse&);
    void compile_endpoint(const HttpRequest& req, HttpResponse& res);
    void run_endpoint(const HttpRequest& req, HttpResponse& res);
    void download_endpoint(const HttpRequest& req, HttpResponse& res);
    void trace_endpoint(const HttpRequest& req, HttpResponse& res);
    void test_endpoint(const HttpRequest& req, HttpResponse& res);

    // Puts the request on `queue`; `memory` is what its work needs.
    void queue(WorkQueue& queue, Endpoint endpoint, uint64_t memory, HttpRequest request, Reply reply);
    // A folder to run children in; false (and the answer made) when there
    // is none.
    bool enter(Workplace& place, HttpResponse& res);
    // The start of a request that runs its program: the source compiled
    // and, when it compiled, a place entered. False when the answer is
    // made (the compilation's, or the server's refusal).
    bool start_program(const HttpRequest& req, HttpResponse& res, ProgramRequest& program);
    // The same for a request already read into `program`.
    bool build_program(const HttpRequest& req, HttpResponse& res, ProgramRequest& program);

    const Settings& settings_;
    const std::string work_root_;
    const std::string examples_;
    const Assignments& assignments_;
    RateLimit run_rate_;
    WorkQueue compiles_;
    WorkQueue runs_;
};

} // namespace play
