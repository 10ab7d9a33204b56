// Running a loaded .COM image with the options of the command line: what
// tavo-run does once it has the program's bytes, wherever they came from.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "options.h"
#include "source_program.h"

namespace tavorun {

// Runs `image` (at most kMaxImageSize bytes, not empty) on the emulated PC
// with the console on standard input and output; prints what ended it on
// standard error and returns tavo-run's exit status. `started` is when
// tavo-run started, for --stats. `source` is the source the image was made
// of, if any: for --trace, and to say where a runtime error stopped it.
int run_image(const std::vector<uint8_t>& image, const Options& options,
              std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now(),
              CompiledSource* source = nullptr);

} // namespace tavorun
