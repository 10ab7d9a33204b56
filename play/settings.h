// What tavo-play serves and the limits it keeps, from the command line.
#pragma once

#include <cstdint>
#include <string>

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
    unsigned max_runs = 0; // programs assembled and run at once; 0: the number of cores
    unsigned queue = 64;   // run requests waiting for a turn (503 beyond)
    unsigned threads = 0;  // connections served at once; 0: max_runs + queue + 2 x cores

    bool quiet = false; // no line per request on standard error
};

// Reads the command line into `settings`. Returns -1 to go on, or an exit
// status (0 after --help; 2 after a mistake, which is explained on stderr).
int parse_command_line(int argc, char** argv, Settings& settings);

// Fills in every path left empty and checks that each is there; false with
// a message on stderr when one is missing.
bool locate(Settings& settings, const std::string& program_path);

} // namespace play
