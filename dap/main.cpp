// tavo-dap: the Debug Adapter Protocol for TAVO programs, live on the
// machine that tavo-run runs them on: breakpoints, steps by line and by
// instruction, the variables, the registers and the NAS lines.
//
//   tavo-dap                    the protocol on standard input and output
//   tavo-dap --port N           on TCP port N of 127.0.0.1 (0: a free one)
//   tavo-dap --terminal SOCKET  the program's console in the editor's terminal
//                               (the editor runs it, see terminal_link.h)

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "connection.h"
#include "server.h"
#include "session.h"
#include "terminal_link.h"

namespace {

const char kUsage[] = "usage: tavo-dap [--port N]\n"
                      "The Debug Adapter Protocol for TAVO programs (.TVS sources and .COM programs): on standard\n"
                      "input and output, or with --port N over TCP on 127.0.0.1 (port 0: a free one, named on\n"
                      "standard error). An editor starts it (VS Code's TAVO extension, nvim-dap); see man tavo-dap.\n";

std::string own_path(const char* argv0)
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return argv0;
    path[n] = '\0';
    return path;
}

bool parse_port(const char* text, int& port)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<int>(value);
    return true;
}

// The protocol gets file descriptors of its own; 0 and 1 become /dev/null
// and standard error, so that nothing else that runs in this process (nasm
// is given no input; a stray write) can reach the client's stream.
void keep_protocol(int& in, int& out)
{
    in = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    out = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        close(null);
    }
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // a client or terminal that goes away makes writes fail instead
    const std::string self = own_path(argv[0]);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("tavo-dap %s\n", TAVO_VERSION);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--terminal") == 0)
        return tavodap::run_terminal_bridge(argv[2]);
    int port = -1;
    if (argc == 3 && std::strcmp(argv[1], "--port") == 0 && !parse_port(argv[2], port)) {
        std::fprintf(stderr, "tavo-dap: --port takes a port number from 0 to 65535, not '%s'\n", argv[2]);
        return 2;
    }
    if (argc != 1 && port < 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (port >= 0)
        return tavodap::serve_port(port, self);
    int in = -1, out = -1;
    keep_protocol(in, out);
    {
        tavodap::Connection client(in, out);
        tavodap::Session session(client, self);
        session.serve();
    }
    // The reader may still wait on standard input, which only this ends.
    std::fflush(nullptr);
    std::_Exit(0);
}
