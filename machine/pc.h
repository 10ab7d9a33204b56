// The emulated PC of one run, wired together: the machine, its 80 x 25
// screen, its console (keyboard and standard output) and the DOS and BIOS
// services between them. Each Pc has all of its own; Pcs in different
// threads run at the same time without meeting.
//
// Two consoles: the process's own file descriptors (tavo-run: a terminal
// shows the screen, a line is read key by key), or memory (the input bytes
// given, the output kept in a string), for tools that run programs inside
// themselves (tavo-test, tavo-dap). Only one Pc of a process should use a
// terminal at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "bios_video.h"
#include "console_input.h"
#include "dos.h"
#include "machine.h"
#include "screen.h"
#include "services.h"
#include "terminal.h"

namespace tavorun {

class Pc {
public:
    // The console on file descriptors: input read from `input_fd`, output
    // written to `output_fd`. With `stop_at_input_end`, a read that finds
    // the input used up stops the program (Stop::kWaitingForInput) instead
    // of reading an empty line, as DOS does.
    Pc(int input_fd, int output_fd, bool stop_at_input_end = false);
    // The console in memory: the program reads `input` (then the end of
    // input) and its output is kept, at most `output_cap` bytes (0: all; a
    // program that writes more stops with Stop::kOutputLimit).
    Pc(std::string_view input, uint64_t output_cap, bool stop_at_input_end = false);
    // The console in memory with the output handed to `output` as it is
    // written (Terminal's stream), for a program run in pieces whose output
    // is shown while it runs.
    Pc(std::string_view input, std::function<void(std::string_view)> output, uint64_t output_cap);
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // Loads a .COM image (1 to kMaxImageSize bytes) as DOS lays it out.
    bool load(const std::vector<uint8_t>& image, bool fast_stores, std::string& error);

    Machine& machine() { return machine_; }
    const Screen& screen() const { return screen_; }
    Terminal& console() { return output_; }
    // The console in memory: what the program has written so far (echoes
    // of its input included). Between runs only.
    const std::string& output();

private:
    std::string kept_; // the output of a console in memory
    Screen screen_;
    Terminal output_;
    ConsoleInput input_;
    Dos dos_;
    BiosVideo video_;
    ServiceTable services_;
    Machine machine_;
};

// What one whole run in memory leaves.
struct ProgramRun {
    RunResult result;           // the stop, where, the registers, the counts
    std::string output;         // the bytes written to standard output, at most Limits::output_bytes
    bool output_capped = false; // the program wrote more (result.stop is kOutputLimit)
    std::string screen;         // the final screen as Screen::dump() gives it (25 rows, CR LF)
    std::string error;          // set when the machine could not be set up (result is then empty)
};

// Runs `image` on `input` with `limits` (Limits::output_bytes caps the
// output) on a Pc of its own. Safe to call from many threads at once.
ProgramRun run_program(const std::vector<uint8_t>& image, std::string_view input, const Limits& limits,
                       bool fast_stores = true);

} // namespace tavorun
