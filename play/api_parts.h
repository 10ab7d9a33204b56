// What the endpoints of the API share (api.cpp defines it; each endpoint
// file uses it): reading a request, answering it, the JSON of a compilation
// and of a run, and a place to run children in.
#pragma once

#include <httplib.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "client_watch.h"
#include "library/compiler.h"
#include "library/presentation.h"
#include "program_run.h"
#include "run_slots.h"
#include "settings.h"
#include "work_folder.h"

namespace play {

using json = nlohmann::json;

inline constexpr const char* kJsonType = "application/json; charset=utf-8";

// A request the client got wrong: answered with `status` and the message.
struct ClientMistake {
    int status;
    std::string message;
};

void answer(httplib::Response& res, int status, const json& body);
void answer_error(httplib::Response& res, int status, const std::string& message);

// A handler whose ClientMistake becomes its answer.
template <typename Handler> auto guarded(Handler handler)
{
    return [handler](const httplib::Request& req, httplib::Response& res) {
        try {
            handler(req, res);
        } catch (const ClientMistake& mistake) {
            answer_error(res, mistake.status, mistake.message);
        }
    };
}

struct SourceRequest {
    json body;
    std::string source; // bytes
    std::string input;  // bytes
    std::string name = "PROG";
    tavo::PresentationOptions presentation; // "all_messages", "warnings_off"
};

// Throws ClientMistake for a request that is not one.
SourceRequest read_request(const httplib::Request& req, const Settings& settings, bool with_input);

tavo::Compilation compile(const SourceRequest& request);
// The compilation's fields, "messages" among them: the messages as every
// front end presents them (for the request's source and settings).
json compilation_json(const tavo::Compilation& c, const SourceRequest& request);
json run_json(const RunOutcome& run);

// A turn to run a child process, the folder to run it in, and the client's
// watch (see Api::enter).
struct Workplace {
    ClientWatch watch;
    std::function<bool()> gone;
    RunTurn turn;
    std::optional<WorkFolder> folder;
    Workplace(const httplib::Request& req, RunSlots& slots)
        : watch(req.remote_addr, req.remote_port, req.local_port), gone([this] { return watch.gone(); }),
          turn(slots, gone)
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
