/*
 * Runs nasm and then tavo-run as limited child processes and turns the way each ended into a
 * result. Both functions write their input into the request's folder, fill a ChildRequest, and
 * look first at whether the client left, then at how the child ended. assemble() leaves the image
 * in the folder under the name that run_image() uses when no other program is given. A program
 * that faults or runs out of time still yields an outcome; Failure is for when the tools
 * themselves did not do their work.
 */
#include "program_run.h"

#include <cmath>
#include <csignal>
#include <cstdio>

#include "child_process.h"
#include "runner/exit_status.h"
#include "work_folder.h"

namespace play {

namespace {

constexpr const char* kNasFile = "PROG.NAS";
constexpr const char* kComFile = "PROG.COM";
constexpr const char* kInputFile = "input";
constexpr const char* kScreenFile = "screen";
constexpr size_t kScreenLines = 25;
constexpr size_t kLargestImage = 1 << 20; // a .COM file holds at most 64 KiB

// tavo-run's exit statuses.
using namespace tavorun::exit_status;

// A run that tavo-run itself does not end in time (it waits for nothing,
// its input being a file) is killed this much after its own limit.
constexpr double kGraceSeconds = 2;

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// The screen file of --screen-cursor: 25 lines, then "cursor ROW COLUMN".
void read_screen(const std::string& dump, RunOutcome& outcome)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Takes up to 26 lines: the 25 of the screen and the cursor line after them.
    while (start < dump.size() && lines.size() <= kScreenLines) {
        size_t end = dump.find("\r\n", start);
        if (end == std::string::npos)
            end = dump.size();
        lines.push_back(dump.substr(start, end - start));
        // After a last piece without a line end this lies beyond the dump's size, which ends the
        // loop.
        start = end + 2;
    }
    // Pads a short dump, so that back() is valid and 25 lines remain once the last is popped. An
    // empty dump gives 25 empty lines and leaves the cursor at 0, 0.
    lines.resize(kScreenLines + 1);
    int row = 0, column = 0;
    if (std::sscanf(lines.back().c_str(), "cursor %d %d", &row, &column) == 2) {
        outcome.cursor_row = row;
        outcome.cursor_column = column;
    }
    lines.pop_back();
    outcome.screen = std::move(lines);
}

bool classify(int status, RunOutcome& outcome)
{
    outcome.exit_status = status;
    switch (status) {
    case kInternal:
    case kUsage:
    // For these three the caller reports a Failure instead of an outcome; the statuses below
    // describe how the program's run ended.
    case kBadImage: return false;
    case kDivideOverflow: outcome.reason = Reason::DivideOverflow; break;
    case kNotServiced: outcome.reason = Reason::NotServiced; break;
    case kLimit: outcome.reason = Reason::TimeLimit; break;
    case kFault: outcome.reason = Reason::Fault; break;
    case kWaitingForInput: outcome.reason = Reason::WaitingForInput; break;
    default: outcome.reason = Reason::Finished; break; // the program's own return code
    }
    return true;
}

} // namespace

const char* reason_name(Reason reason)
{
    switch (reason) {
    case Reason::Finished: return "finished";
    case Reason::DivideOverflow: return "divide overflow";
    case Reason::NotServiced: return "not serviced";
    case Reason::TimeLimit: return "time limit";
    case Reason::Fault: return "fault";
    case Reason::WaitingForInput: return "waiting for input";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // can warn when a new Reason has no name.
    return "fault";
}

Assembly assemble(const Settings& settings, const std::string& folder, const std::string& nas,
                  const std::function<bool()>& abandoned)
{
    Assembly assembly;
    if (!write_file(folder + "/" + kNasFile, nas)) {
        assembly.failure = Failure{"cannot write the assembler source in " + folder};
        return assembly;
    }
    ChildRequest request;
    // The label warning is for the final END line that every program has.
    request.argv = {settings.nasm, "-f", "bin", "-w-label-orphan", kNasFile, "-o", kComFile};
    request.program = settings.nasm_program;
    request.folder = folder;
    // The CPU limit is in whole seconds, so it is rounded up to not fall below the wall limit: 2.5
    // seconds give 3 of CPU time and 2.5 of wall time.
    request.limits.cpu_seconds = static_cast<long>(std::ceil(settings.nasm_seconds));
    request.limits.wall_seconds = settings.nasm_seconds;
    request.limits.memory_bytes = settings.nasm_memory;
    request.limits.file_bytes = kLargestImage;
    request.abandoned = abandoned;
    ChildResult nasm = run_child(request);
    if (nasm.was_abandoned) {
        assembly.abandoned = true;
        return assembly;
    }
    if (!nasm.started || !nasm.exited || nasm.exit_status != 0) {
        // The order matters: a child that never started has only run_child's error to show, and
        // one stopped for its time is reported as such before its exit or signal is looked at.
        std::string why = !nasm.started    ? nasm.error
                          : nasm.timed_out ? "it took longer than the limit (--nasm-time)"
                          : nasm.exited    ? trimmed(nasm.error + nasm.output)
                                           : "it was ended by signal " + std::to_string(nasm.signal);
        assembly.failure = Failure{"nasm could not assemble the program: " + why};
        return assembly;
    }
    // Reads up to the same size as the file limit set for nasm above.
    assembly.image = read_file(folder + "/" + kComFile, kLargestImage);
    return assembly;
}

Run run_image(const Settings& settings, const std::string& folder, const std::string& input,
              const std::function<bool()>& abandoned, const RunRequest& how)
{
    Run run;
    if (!write_file(folder + "/" + kInputFile, input)) {
        run.failure = Failure{"cannot write the input in " + folder};
        return run;
    }
    ChildRequest request;
    request.argv = {settings.tavo_run, "--time-limit=" + std::to_string(settings.time_limit),
                    std::string("--screen=") + kScreenFile, "--screen-cursor",
                    // The page asks for the next line when the input is used
                    // up, and runs the program again with it.
                    "--stop-at-input-end"};
    // With 0 the option is left out, and no instruction limit is passed on.
    if (settings.max_instructions > 0)
        request.argv.push_back("--max-instructions=" + std::to_string(settings.max_instructions));
    // The caller's options have to come before the "--", which ends the options; what follows it
    // is the program's name.
    request.argv.insert(request.argv.end(), how.options.begin(), how.options.end());
    request.argv.push_back("--");
    request.argv.push_back(how.program.empty() ? kComFile : how.program);
    request.program = settings.tavo_run_program;
    request.environment = how.environment;
    request.streams = how.streams;
    request.folder = folder;
    request.input_file = folder + "/" + kInputFile;
    // Both limits lie beyond tavo-run's own, so that it can normally stop the program itself and
    // still write the screen. A time limit of 10 with 5 extra seconds gives 17.
    request.limits.cpu_seconds = static_cast<long>(std::ceil(settings.time_limit + kGraceSeconds + how.extra_seconds));
    request.limits.wall_seconds = settings.time_limit + kGraceSeconds + how.extra_seconds;
    request.limits.memory_bytes = settings.run_memory;
    request.limits.file_bytes = how.file_bytes;
    request.limits.output_bytes = settings.max_output;
    request.abandoned = abandoned;
    ChildResult child = run_child(request);
    if (child.was_abandoned) {
        run.abandoned = true;
        return run;
    }

    RunOutcome outcome;
    outcome.output = std::move(child.output);
    outcome.output_truncated = child.output_truncated;
    outcome.message = trimmed(child.error);
    // SIGXCPU is what the kernel sends when the CPU limit is used up, so it counts as the time
    // limit like the wall clock's. Neither case leaves an exit status to classify, so the outcome
    // is filled in by hand.
    if (child.timed_out || (!child.exited && child.signal == SIGXCPU)) {
        outcome.exit_status = kLimit;
        outcome.reason = Reason::TimeLimit;
        outcome.message = "tavo-run: stopped at the time limit";
    } else if (!child.started || !child.exited || !classify(child.exit_status, outcome)) {
        std::string why = !child.started ? child.error
                          : child.exited ? "status " + std::to_string(child.exit_status) + ": " + outcome.message
                                         : "signal " + std::to_string(child.signal) + ": " + outcome.message;
        run.failure = Failure{"tavo-run failed (" + why + ")"};
        return run;
    }
    // Also done after a time limit, where the screen may be incomplete; read_screen() pads what is
    // absent.
    read_screen(read_file(folder + "/" + kScreenFile, 64 << 10), outcome);
    // Set only at the end, so a run that failed or was abandoned has no outcome.
    run.outcome = std::move(outcome);
    return run;
}

} // namespace play
