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
#pragma once

#include <memory>
#include <string>

#include "assignments.h"
#include "run_slots.h"
#include "settings.h"

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace play {

struct Workplace;
struct ProgramRequest;

class Api {
public:
    // `work_root` is the folder below which requests make their own.
    Api(const Settings& settings, std::string work_root, const Assignments& assignments);
    void install(httplib::Server& server);

private:
    void install_trace(httplib::Server& server);
    void install_assignments(httplib::Server& server);
    // A turn to run children and a folder to run them in; false (and the
    // answer made) when there is none.
    bool enter(Workplace& place, httplib::Response& res);
    // The start of a request that runs its program: the source compiled
    // and, when it compiled, a place entered. False when the answer is
    // made (the compilation's, or the server's refusal) or nobody waits.
    bool start_program(const httplib::Request& req, httplib::Response& res, ProgramRequest& program);

    const Settings& settings_;
    const std::string work_root_;
    const std::string examples_;
    const Assignments& assignments_;
    RunSlots slots_;
};

} // namespace play
