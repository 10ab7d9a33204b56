// What the endpoints of the API share (api.cpp defines it; each endpoint
// file uses it): reading a request, answering it, the JSON of a compilation
// and of a run, and a place to run children in.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "http_server.h"
#include "library/compiler.h"
#include "library/presentation.h"
#include "program_run.h"
#include "settings.h"
#include "work_folder.h"
#include "work_queue.h"

namespace play {

using json = nlohmann::json;

inline constexpr const char* kJsonType = "application/json; charset=utf-8";

// A request the client got wrong: answered with `status` and the message.
struct ClientMistake {
    int status;
    std::string message;
};

void answer(HttpResponse& res, int status, const json& body);
void answer_error(HttpResponse& res, int status, const std::string& message);

struct SourceRequest {
    json body;
    std::string source; // bytes
    std::string input;  // bytes
    std::string name = "PROG";
    tavo::PresentationOptions presentation; // "all_messages", "warnings_off"
};

// Throws ClientMistake for a request that is not one.
SourceRequest read_request(const HttpRequest& req, const Settings& settings, bool with_input);

tavo::Compilation compile(const SourceRequest& request);
// The compilation's fields, "messages" among them: the messages as every
// front end presents them (for the request's source and settings).
json compilation_json(const tavo::Compilation& c, const SourceRequest& request);
json run_json(const RunOutcome& run);

// The folder to run a child process in, and whether to stop it: its client
// has gone, or the server is stopping (see Api::enter).
struct Workplace {
    std::function<bool()> gone;
    std::optional<WorkFolder> folder;
    Workplace(const HttpRequest& req, const WorkQueue& queue)
        : gone([&req, &queue] { return queue.stopping() || req.watch.gone(); })
    {
    }
};

// A request that runs its program (see Api::start_program).
struct ProgramRequest {
    SourceRequest request;
    tavo::Compilation compilation;
    json body;
    std::optional<Workplace> place;
};

} // namespace play
