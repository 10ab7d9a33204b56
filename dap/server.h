// `tavo-dap --port N`: the protocol over TCP on the loopback interface only
// (127.0.0.1), for editors that connect to a running adapter. Each
// connection is a session of its own, in a thread of its own; at most
// kMaxSessions run at once, and a connection beyond them is closed at once.
#pragma once

#include <string>

namespace tavodap {

constexpr int kMaxSessions = 8;

// Serves until the process is ended; returns an exit status when the port
// cannot be listened on. Port 0 takes a free one; the port is named on
// standard error ("tavo-dap: listening on 127.0.0.1:PORT").
int serve_port(int port, const std::string& self);

} // namespace tavodap
