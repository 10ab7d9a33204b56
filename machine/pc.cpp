/*
 * Wires one emulated PC from its parts and runs programs on it. Each constructor passes the screen
 * and console to the services, and the machine keeps a reference to the service table, so the
 * members depend on the declaration order in pc.h. load() must succeed before the machine runs.
 */
#include "pc.h"

#include "image.h"

namespace tavorun {

Pc::Pc(int input_fd, int output_fd, bool stop_at_input_end)
    : output_(output_fd, screen_), input_(input_fd), dos_(screen_, output_, input_, stop_at_input_end),
      video_(screen_, output_), services_(pc_services(dos_, video_)), machine_(services_)
{
}

Pc::Pc(std::string_view input, uint64_t output_cap, bool stop_at_input_end)
    : output_(kept_, screen_, output_cap), input_(input), dos_(screen_, output_, input_, stop_at_input_end),
      video_(screen_, output_), services_(pc_services(dos_, video_)), machine_(services_)
{
}

Pc::Pc(std::string_view input, std::function<void(std::string_view)> output, uint64_t output_cap)
    : output_(std::move(output), screen_, output_cap), input_(input), dos_(screen_, output_, input_, false),
      video_(screen_, output_), services_(pc_services(dos_, video_)), machine_(services_)
{
}

bool Pc::load(const std::vector<uint8_t>& image, bool fast_stores, std::string& error)
{
    if (image.empty() || image.size() > kMaxImageSize) {
        error = "a .COM image holds 1 to 65280 bytes, not " + std::to_string(image.size());
        return false;
    }
    return machine_.load(build_segment(image, Machine::kSegment), fast_stores, error);
}

const std::string& Pc::output()
{
    // Flushed first so that kept_ is complete. Only the constructor with a cap and no callback
    // hands kept_ to the console; after the others this string stays empty.
    output_.flush();
    return kept_;
}

ProgramRun run_program(const std::vector<uint8_t>& image, std::string_view input, const Limits& limits,
                       bool fast_stores)
{
    ProgramRun run;
    Pc pc(input, limits.output_bytes);
    // On failure the result keeps its defaults, kExited with code 0, so callers must check error
    // first.
    if (!pc.load(image, fast_stores, run.error))
        return run;
    run.result = pc.machine().run(limits);
    run.output = pc.output();
    run.output_capped = pc.console().capped();
    run.screen = pc.screen().dump();
    return run;
}

} // namespace tavorun
