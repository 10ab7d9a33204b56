// Tells whether the client of a request has hung up, so that a run nobody
// waits for any more is stopped and its turn given to the next.
//
// A client that shuts down only its sending side after its request still
// waits for the answer, and it looks the same as one that closed the
// connection (both send a FIN). The difference shows when something is
// sent: a closed socket answers with a reset. So at the FIN an interim
// "100 Continue" (which HTTP/1.1 clients read past) is sent, and only a
// reset counts as gone. HTTP/1.0 has no interim answers: there the FIN
// counts.
#pragma once

namespace play {

class ClientWatch {
public:
    ClientWatch() = default; // watches nothing: never gone
    ClientWatch(int socket, bool interim_answers) : fd_(socket), interim_answers_(interim_answers) {}
    // True once the client has closed the connection or it failed. Called
    // from one thread at a time, while nothing else uses the socket.
    bool gone() const;

private:
    int fd_ = -1;
    bool interim_answers_ = false;
    mutable bool asked_ = false; // the interim answer has been sent
};

} // namespace play
