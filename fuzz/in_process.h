// One whole compilation inside this process, run as `tavo NAME` runs it,
// for the fuzzer and the tests: the diagnostic stream's abort unwinds back
// to the caller instead of ending the process.
#pragma once

struct TCompilation {
    bool aborted = false;  // a limit or a fatal message ended it early
    bool compiled = false; // what the driver would report as success
    int errors = 0;
    long image_bytes = -1; // the lower bound of the .COM size; -1 after an abort
};

// Compiles `source` into `output` with the diagnostics in `error_file`;
// `shown_name` is the source name that messages print. The tables, the
// counters and the diagnostic stream start afresh.
TCompilation compile_in_process(const char* source, const char* output, const char* error_file, const char* shown_name);

// Sends what the compiler writes to the console (token codes, abort lines)
// to /dev/null, so that many compilations do not flood the terminal.
void silence_console();
