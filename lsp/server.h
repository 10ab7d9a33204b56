// The server: reads messages, answers requests, follows the documents and
// sends their diagnostics, until `exit` or the end of the input.
//
// Everything runs on one thread. Diagnostics are sent once no further
// message is waiting and all that was sent before is written out: a burst
// of changes (fast typing, a paste, a client replaying edits) is applied as
// a whole and compiled once, a client slow to read gets the diagnostics of
// the latest text rather than of every one before, and no change waits for
// a timer either.
#pragma once

#include "channel.h"
#include "documents.h"
#include "protocol.h"

#include <string>

namespace tavo::lsp {

class Server {
public:
    explicit Server(Channel& channel) : channel_(channel) {}

    // Serves until `exit` or the end of the input; returns the exit status:
    // 0 after `shutdown` and `exit`, 1 otherwise.
    int run();

private:
    enum class State { Uninitialized, Running, ShutDown };

    void dispatch(const std::string& body);
    json answer(const std::string& method, const json& params);
    void notification(const std::string& method, const json& params);
    json initialize(const json& params);
    tavo::PresentationOptions presentation_options(const json& options);
    void publish_due();
    void publish(const std::string& uri, Document& document);

    void send(const json& message);
    void respond_error(const json& id, int code, const std::string& message);
    void log(const std::string& message);

    Channel& channel_;
    Documents documents_;
    ClientFeatures client_;
    State state_ = State::Uninitialized;
    bool exit_ = false;
    bool client_gone_ = false;
};

} // namespace tavo::lsp
