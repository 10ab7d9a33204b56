// The command line of tavo-run.
#pragma once

#include <string>

#include "machine/machine.h"
#include "option_values.h"
#include "source_program.h"
#include "trace.h"

namespace tavorun {

struct Options {
    std::string program;
    bool screen = false;
    std::string screen_file;    // with --screen=FILE
    bool screen_cursor = false; // --screen-cursor: a 26th line with the cursor's place
    Limits limits;
    bool stats = false;
    bool fast_stores = true;
    bool stop_at_input_end = false; // a read at the end of input stops the run (exit status 8)
    SourceOptions source;           // for a TAVO source
    TraceOptions trace;             // --trace and the options that shape its table
    std::string error_place;        // --error-place=FILE
};

// Fills `options` from the arguments. Returns 0 to go on, -1 when --help was
// answered, or an exit status after a message on standard error.
int parse_options(int argc, char** argv, Options& options);

// Writes "tavo-run: MESSAGE" on standard error.
void complain(const std::string& message);

} // namespace tavorun
