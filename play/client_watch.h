// Tells whether the client of a request has hung up, so that a run nobody
// waits for any more is stopped and its turn given to the next. The HTTP
// library does not hand its socket to the handler, so the socket is found
// among the process's open files by the connection's addresses.
#pragma once

#include <string>

namespace play {

class ClientWatch {
public:
    ClientWatch(const std::string& remote_address, int remote_port, int local_port);
    // True once the client has closed its side or the connection failed.
    bool gone() const;

private:
    int fd_ = -1; // -1: not found, and then never reported gone
};

} // namespace play
