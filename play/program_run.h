// Assembling a compiled program with nasm and running it with tavo-run, each
// a child process with limits, in the request's own folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "settings.h"

namespace play {

// Why a run ended, from tavo-run's exit status.
enum class Reason { Finished, DivideOverflow, NotServiced, TimeLimit, Fault, WaitingForInput };
const char* reason_name(Reason reason);

struct RunOutcome {
    std::string output; // bytes, as the program wrote them
    bool output_truncated = false;
    std::vector<std::string> screen; // 25 lines, trailing blanks dropped
    int cursor_row = 0;              // where the cursor stands at the end, from 0
    int cursor_column = 0;
    int exit_status = 0;
    Reason reason = Reason::Finished;
    std::string message; // what tavo-run said on standard error, if anything
};

struct Failure {
    std::string message; // for the 500 answer and the log
};

// The .COM image of `nas`, or why nasm could not make it.
struct Assembly {
    std::string image;
    std::optional<Failure> failure;
    bool abandoned = false; // the client left
};
Assembly assemble(const Settings& settings, const std::string& folder, const std::string& nas,
                  const std::function<bool()>& abandoned);

// Runs the image in `folder` (written there by assemble()) with `input` as
// its standard input. No outcome when the client left or tavo-run failed.
struct Run {
    std::optional<RunOutcome> outcome;
    std::optional<Failure> failure;
    bool abandoned = false;
};
// Another program than the image for tavo-run (a source it compiles
// itself), with more options, an environment and room for the files it
// writes.
struct RunRequest {
    std::string program; // empty: the image
    std::vector<std::string> options;
    std::vector<std::string> environment;
    std::vector<ChildStream> streams;         // read while it runs
    unsigned long long file_bytes = 64 << 10; // the screen file
    double extra_seconds = 0;                 // for work before the run (compiling, assembling)
};
Run run_image(const Settings& settings, const std::string& folder, const std::string& input,
              const std::function<bool()>& abandoned, const RunRequest& how = {});

} // namespace play
