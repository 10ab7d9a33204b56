// What tavo-play serves and the limits it keeps, from the command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace play {

struct Settings {
    std::string host = "127.0.0.1";
    int port = 8080; // 0: any free port (the one taken is printed)

    // Files and programs; empty: found beside the program (installed) or in
    // the build tree (see locate()).
    std::string web_dir;        // the page
    std::string codemirror_dir; // CodeMirror 5, e.g. Debian's /usr/share/javascript/codemirror
    std::string examples_dir;   // the example programs (*.TVS, with *.in as their input)
    std::string tavo_run;       // the runner
    std::string nasm;           // the assembler; empty: nasm on PATH
    std::string work_dir;       // the requests' folders go below it; empty: a new one in $TMPDIR
    // tavo-run and nasm, opened at the start, for a server that then runs
    // as a user who may not reach them by their paths; -1: by the path.
    int tavo_run_program = -1;
    int nasm_program = -1;
    int tavo_test_program = -1;

    // The assignments of the menu with their cases (empty: none), and the
    // tester that runs them (found when there are assignments).
    std::string assignments_dir;
    std::string tavo_test;

    // Limits of one request.
    size_t max_source = 1 << 20;          // bytes of source (413 beyond)
    size_t max_input = 64 << 10;          // bytes of standard input (413 beyond)
    size_t max_output = 1 << 20;          // bytes of output kept (then truncated and flagged)
    double time_limit = 5;                // seconds of running time of a program
    uint64_t max_instructions = 0;        // 0: not counted (counting is slower)
    uint64_t max_trace_steps = 10000;     // steps a trace records (then the run goes on untraced)
    double nasm_seconds = 10;             // CPU and wall-clock time of the assembler
    uint64_t nasm_memory = 1024ULL << 20; // address space of the assembler
    // Address space of tavo-run (its emulator reserves 1 GiB); 0: none. A
    // tavo-run built with AddressSanitizer reserves terabytes of shadow
    // memory, so that build gets no limit.
#ifdef TAVO_PLAY_SANITIZED
    uint64_t run_memory = 0;
#else
    uint64_t run_memory = 4096ULL << 20;
#endif

    // Load.
    unsigned max_runs = 0;              // programs assembled and run at once; 0: the number of cores
    unsigned queue = 64;                // run requests waiting for a turn (503 beyond)
    unsigned max_compiles = 0;          // compilations at once; 0: the number of cores
    unsigned compile_queue = 4096;      // compilations waiting for a turn (503 beyond)
    unsigned threads = 0;               // threads serving the connections; 0: up to 4
    uint64_t max_memory = 768ULL << 20; // what requests may hold at once (bodies, work, answers)

    // Connections.
    unsigned max_connections = 10000;            // open at once (and at most what file descriptors allow)
    unsigned max_connections_per_address = 2000; // a class behind one NAT address opens about 6 a student
    double runs_per_second = 200;                // /api/run, /api/trace, /api/test from one address; 0: none
    double idle_timeout = 120;                   // seconds a kept-alive connection waits for a request
    double header_timeout = 10;                  // seconds from a request's first byte to its header's end
    double body_timeout = 60;                    // seconds for a request's body
    std::vector<std::string> allowed_hosts;      // Host names answered besides this machine's

    std::string user = "nobody"; // started as root, the server and its children run as this user
    bool quiet = false;          // no line per request on standard error
};

// Reads the command line into `settings`. Returns -1 to go on, or an exit
// status (0 after --help or --version; 2 after a mistake, which is
// explained on stderr).
int parse_command_line(int argc, char** argv, Settings& settings);

// Fills in every path left empty and checks that each is there; false with
// a message on stderr when one is missing.
bool locate(Settings& settings, const std::string& program_path);

} // namespace play
