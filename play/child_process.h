// Runs a program (nasm, tavo-run) as a child process: no shell, an empty
// environment (or only the variables asked for), its own process group,
// resource limits set before it starts, standard input from a file,
// standard output and error captured up to a limit, and a wall-clock
// deadline after which the whole group is killed. A child ends with the
// server: if the server is killed (say by the out-of-memory killer), the
// kernel kills its children.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace play {

struct ChildLimits {
    long cpu_seconds = 10;                   // RLIMIT_CPU
    unsigned long long memory_bytes = 0;     // RLIMIT_AS; 0: none
    unsigned long long file_bytes = 1 << 20; // RLIMIT_FSIZE: the largest file it may write
    double wall_seconds = 10;                // then the group is killed
    size_t output_bytes = 1 << 20;           // standard output kept; the rest is read and dropped
    size_t error_bytes = 64 << 10;           // standard error kept
};

// Another stream the child writes (a named pipe whose reading end is
// `fd`), read as it comes and handed to `take`.
struct ChildStream {
    int fd = -1;
    std::function<void(const char* bytes, std::size_t size)> take;
};

struct ChildRequest {
    std::vector<std::string> argv;        // argv[0] is the program's full path
    int program = -1;                     // the program, opened; -1: argv[0] by its path
    std::string folder;                   // its working folder
    std::string input_file;               // its standard input; empty: /dev/null
    std::vector<std::string> environment; // NAME=VALUE, all it gets
    std::vector<ChildStream> streams;
    ChildLimits limits;
    // Asked every few milliseconds while the child runs; true ends it (the
    // client that asked for it has gone).
    std::function<bool()> abandoned;
};

struct ChildResult {
    bool started = false; // false: it could not be started (see error)
    bool exited = false;  // it ended by itself with exit_status
    int exit_status = -1;
    int signal = 0;         // the signal that ended it, when !exited
    bool timed_out = false; // killed at the wall-clock deadline
    bool was_abandoned = false;
    std::string output;
    bool output_truncated = false;
    std::string error; // standard error, or why it could not start
};

ChildResult run_child(const ChildRequest& request);

} // namespace play
