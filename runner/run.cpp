#include "run.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "exit_status.h"
#include "machine/pc.h"
#include "runtime_error.h"
#include "trace.h"

namespace tavorun {

namespace {

const char kScreenHeading[] = "--- the final 80 x 25 screen ---\r\n";

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The exit status for what ended the program, after its message.
int report(const RunResult& result, const Terminal& output)
{
    switch (result.stop) {
    case Stop::kExited: return result.return_code;
    case Stop::kDivideOverflow:
        std::fputs("Divide overflow\n", stderr); // the words DOS shows
        return exit_status::kDivideOverflow;
    case Stop::kNotServiced: complain(result.message); return exit_status::kNotServiced;
    case Stop::kTimeLimit:
    case Stop::kInstructionLimit: complain(result.message); return exit_status::kLimit;
    case Stop::kFault: complain(result.message); return exit_status::kFault;
    case Stop::kWaitingForInput: complain(result.message); return exit_status::kWaitingForInput;
    case Stop::kOutputFailed:
        complain("cannot write to standard output (" + output.error() + "): the program was stopped");
        return exit_status::kInternal;
    case Stop::kOutputLimit: // neither a cap nor a run in pieces here
    case Stop::kBreak:
    case Stop::kStep:
    case Stop::kPaused: break;
    }
    return exit_status::kInternal;
}

// The largest resident set of this program (VmHWM: unlike getrusage's
// maximum, it leaves out what the process held before it started this
// program, such as the memory of a parent that started it with vfork, and
// what nasm held), in KiB; 0 where Linux does not tell.
double peak_memory_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmHWM:") == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

// --error-place=FILE: the place as one line, or nothing.
bool write_error_place(const std::string& file, const CompiledSource& source, const std::string& record)
{
    std::error_code unused;
    if (std::filesystem::equivalent(file, source.path, unused)) {
        complain("--error-place=" + file + " would overwrite the program's source");
        return false;
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << record;
    out.close();
    if (!out)
        complain("cannot write the error place to '" + file + "'");
    return static_cast<bool>(out);
}

void print_stats(const RunResult& result, const Machine& machine, const Options& options, double startup_ms)
{
    std::fprintf(stderr, "tavo-run: start-up %.2f ms, running %.3f s (%s)\n", startup_ms, result.seconds,
                 machine.fast_stores() ? "fast stores" : "Unicorn's own stores");
    std::fprintf(stderr, "tavo-run: peak memory %.1f MiB, translation cache flushed %llu times\n",
                 peak_memory_kib() / 1024, static_cast<unsigned long long>(machine.cache_flushes()));
    if (options.limits.count || options.limits.instructions > 0) {
        double rate = result.seconds > 0 ? static_cast<double>(result.instructions) / result.seconds : 0;
        std::fprintf(stderr, "tavo-run: %llu instructions, %.1f million per second while counting\n",
                     static_cast<unsigned long long>(result.instructions), rate / 1e6);
    }
}

} // namespace

int run_image(const std::vector<uint8_t>& image, const Options& options, std::chrono::steady_clock::time_point started,
              CompiledSource* source)
{
    Pc pc(0, 1, options.stop_at_input_end);
    Machine& machine = pc.machine();
    Terminal& output = pc.console();
    const Screen& screen = pc.screen();
    std::string error;
    if (!pc.load(image, options.fast_stores, error)) {
        complain(error);
        return exit_status::kInternal;
    }
    TracedRun trace;
    if (options.trace.on && source != nullptr &&
        !trace.start(options.trace, *source, image.size(), machine, output, error)) {
        complain(error);
        return exit_status::kInternal;
    }
    auto loaded = std::chrono::steady_clock::now();
    RunResult result = machine.run(options.limits);
    bool screen_to_output = options.screen && options.screen_file.empty();
    // The final screen shows on the terminal before the messages below it.
    output.finish(!screen_to_output);
    RuntimeError runtime;
    const bool runtime_error =
        source != nullptr && find_runtime_error(result, options.limits, machine, *source, image, trace.map(), runtime);
    std::string trace_error;
    const bool trace_written =
        trace.finish(trace_error, runtime_error ? "# " + runtime_error_line(runtime, *source) : "");
    int status = report(result, output);
    if (runtime_error)
        std::fputs(shown_runtime_error(runtime, *source, use_colour(options.source.colour)).c_str(), stderr);
    if (!trace_written) {
        complain(trace_error);
        if (status == 0)
            status = exit_status::kInternal;
    }
    if (!options.error_place.empty() && source != nullptr &&
        !write_error_place(options.error_place, *source, runtime_error ? runtime_error_record(runtime) : "") &&
        status == 0)
        status = exit_status::kInternal;

    std::string final_screen = screen.dump();
    if (options.screen_cursor)
        final_screen +=
            "cursor " + std::to_string(screen.cursor().row) + " " + std::to_string(screen.cursor().column) + "\r\n";
    if (screen_to_output) {
        // On a line of its own after the program's output, and marked, so
        // that the two cannot be mistaken for each other (--screen=FILE
        // keeps them apart altogether).
        output.write_text(std::string(output.at_line_start() ? "" : "\r\n") + kScreenHeading + final_screen);
    } else if (options.screen) {
        std::ofstream file(options.screen_file, std::ios::binary | std::ios::trunc);
        file << final_screen;
        file.close();
        if (!file) {
            complain("cannot write the screen to '" + options.screen_file + "'");
            if (status == 0)
                status = exit_status::kInternal;
        }
    }
    if (output.write_failed() && result.stop != Stop::kOutputFailed) {
        complain("cannot write to standard output (" + output.error() + ")");
        if (status == 0)
            status = exit_status::kInternal;
    }
    if (options.stats)
        print_stats(result, machine, options, milliseconds(loaded - started));
    return status;
}

} // namespace tavorun
