/*
 * Listens on the loopback interface and gives each accepted connection a detached thread with its
 * own Connection and Session. The atomic counter of running sessions is what the threads share:
 * the accepting loop raises it, and a thread lowers it once its session is over and its socket
 * closed.
 */
#include "server.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "connection.h"
#include "session.h"

namespace tavodap {

int serve_port(int port, const std::string& self)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
        std::fprintf(stderr, "tavo-dap: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        return 1;
    }
    socklen_t size = sizeof address;
    // With port 0 the system has chosen the port, so the number to print is read back from the
    // socket.
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::fprintf(stderr, "tavo-dap: listening on 127.0.0.1:%d\n", ntohs(address.sin_port));
    std::fflush(stderr);
    static std::atomic<int> sessions{0};
    for (;;) {
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            if (errno == EINTR || errno == ECONNABORTED || errno == EMFILE || errno == ENFILE)
                continue;
            std::fprintf(stderr, "tavo-dap: cannot accept connections: %s\n", std::strerror(errno));
            return 1;
        }
        // fetch_add returns the count before the addition: with 8 sessions running the ninth
        // connection sees 8, takes its addition back and is closed.
        if (sessions.fetch_add(1) >= kMaxSessions) {
            sessions.fetch_sub(1);
            ::close(connection);
            continue;
        }
        std::thread([connection, self]() {
            {
                // The inner block destroys the session, then the connection it refers to, before
                // the descriptor is closed.
                Connection client(connection, connection);
                Session session(client, self);
                session.serve();
            }
            ::close(connection);
            sessions.fetch_sub(1);
        }).detach();
    }
}

} // namespace tavodap
