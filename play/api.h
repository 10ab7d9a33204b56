// The JSON API of tavo-play:
//   POST /api/compile   {"source", "name"?}          the compilation
//   POST /api/run       {"source", "input"?, "name"?} the compilation and, when
//                                                    it succeeded, the run
//   POST /api/download  {"source", "file", "name"?}  NAME.TVS, NAME.NAS or NAME.COM
//   GET  /api/examples                               the example programs
// Mistakes of the client are answered with 4xx and {"error": "..."}.
#pragma once

#include <memory>
#include <string>

#include "run_slots.h"
#include "settings.h"

namespace httplib {
class Server;
}

namespace play {

class Api {
public:
    // `work_root` is the folder below which requests make their own.
    Api(const Settings& settings, std::string work_root);
    void install(httplib::Server& server);

private:
    const Settings& settings_;
    const std::string work_root_;
    const std::string examples_;
    RunSlots slots_;
};

} // namespace play
