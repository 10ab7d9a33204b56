/*
 * Runs one program on one case and reaches the verdict. run_case sets the limits, builds a machine
 * around the case's input, runs it and hands the result to judge, which looks at how the run
 * ended, then at the output, the screen and the exit status, and returns at the first failure. A
 * CaseResult starts out as a pass, so the checks write a verdict when they fail and otherwise
 * leave it alone.
 */
#include "case_run.h"

#include <chrono>

#include "machine/image.h"
#include "machine/pc.h"
#include "runner/diagnostic_printer.h"
#include "runner/exit_status.h"
#include "runner/runtime_error.h"
#include "shown_text.h"

namespace tavotest {

namespace {

using tavorun::RunResult;
using tavorun::Stop;

// The exit status tavo-run ends with after such a stop.
int exit_status_of(const RunResult& result)
{
    namespace status = tavorun::exit_status;
    // Both limits share one status, and a stop not listed here counts as an internal error.
    switch (result.stop) {
    case Stop::kExited: return result.return_code;
    case Stop::kDivideOverflow: return status::kDivideOverflow;
    case Stop::kNotServiced: return status::kNotServiced;
    case Stop::kTimeLimit:
    case Stop::kInstructionLimit: return status::kLimit;
    case Stop::kFault: return status::kFault;
    case Stop::kWaitingForInput: return status::kWaitingForInput;
    default: return status::kInternal;
    }
}

std::string hex4(unsigned value)
{
    // Takes four bits at a time from the top: 0x1A2 gives "01A2". Bits above the low 16 are
    // dropped.
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (int shift = 12; shift >= 0; shift -= 4)
        text += digits[(value >> shift) & 15];
    return text;
}

// What ended the run early, told as tavo-run tells it: at its source line
// where the source is known.
void describe_stop(const BuiltProgram& program, const RunResult& result, const tavorun::Limits& limits,
                   const tavorun::Machine& machine, CaseResult& r)
{
    if (program.from_source) {
        tavorun::RuntimeError error;
        if (tavorun::place_runtime_error(result, limits, machine, &program.map, error)) {
            r.detail = shown_lines(tavorun::shown_runtime_error(error, program.compiled, false));
            r.summary = first_line(r.detail);
            return;
        }
        // The fallback when place_runtime_error returns false: the run's own message, shown at the
        // line that locate_stop finds.
        const tavorun::SourcePlace place = tavorun::locate_stop(program.map, result, machine);
        r.detail = shown_lines(tavorun::DiagnosticPrinter(program.compiled.path, program.compiled.source, false)
                                   .runtime_error(place.line, 0, result.message));
        r.summary = first_line(r.detail);
        return;
    }
    // Without the source there is no line to name. The offset goes into the text for a divide
    // overflow; other stops show their message as it is.
    const std::string at = " at offset " + hex4(result.stop_offset) + "h";
    r.detail = shown_lines(result.stop == Stop::kDivideOverflow ? "Divide overflow" + at : result.message) + "\n";
    r.summary = first_line(r.detail);
}

void set_difference(CaseResult& r, Verdict verdict, const Difference& difference, bool screen)
{
    // Replaces detail and summary, so whatever judge adds to them must come after this call.
    r.verdict = verdict;
    r.difference = difference;
    r.detail = difference_lines(difference, screen);
    r.summary = difference_summary(difference, screen);
}

// The verdict of a run that ended: first how it ended, then the output,
// the screen and the status expected.
void judge(const BuiltProgram& program, const Case& c, const RunSettings& settings, tavorun::Pc& pc,
           const RunResult& result, const tavorun::Limits& limits, CaseResult& r)
{
    // Set before the first return, so that a run ended by a limit carries its status too.
    r.exit_status = exit_status_of(result);
    // A limit fails the case even when the status expected equals the limit's; the error stops
    // below are excused by a matching status and go on to the other checks.
    if (result.stop == Stop::kTimeLimit || result.stop == Stop::kInstructionLimit) {
        r.verdict = Verdict::kTimeLimit;
        describe_stop(program, result, limits, pc.machine(), r);
        return;
    }
    // kWaitingForInput is not among these: such a run is judged by its output, screen and status
    // like one that exited.
    const bool error_stop =
        result.stop == Stop::kDivideOverflow || result.stop == Stop::kFault || result.stop == Stop::kNotServiced;
    // A case may expect a runtime error by its status (4: divide overflow).
    if (error_stop && r.exit_status != c.status) {
        r.verdict = Verdict::kRuntimeError;
        describe_stop(program, result, limits, pc.machine(), r);
        return;
    }
    r.output_capped = pc.console().capped();
    // A capped run comes in here even if the case has no NAME.out, because too much output is a
    // failure in itself.
    if (c.output || r.output_capped) {
        const std::string& output = pc.output();
        std::optional<Difference> d = compare_texts(c.output ? *c.output : "", output, settings.rules);
        if (d || r.output_capped) {
            if (d)
                set_difference(r, Verdict::kWrongOutput, *d, false);
            // Needed when a capped output shows no difference and set_difference was not called,
            // for instance when the surplus is blank lines that the rules ignore.
            r.verdict = Verdict::kWrongOutput;
            if (r.output_capped) {
                const std::string flood = "the program wrote more than " + std::to_string(limits.output_bytes) +
                                          " bytes and was stopped (--max-output)";
                r.detail += flood + "\n";
                r.summary += (r.summary.empty() ? "" : "; ") + flood;
            }
            return;
        }
    }
    if (c.screen) {
        if (std::optional<Difference> d = compare_texts(*c.screen, pc.screen().dump(), settings.rules)) {
            set_difference(r, Verdict::kWrongScreen, *d, true);
            return;
        }
    }
    // Comes last, so a wrong output or screen is reported in preference to a wrong status.
    if (r.exit_status != c.status) {
        r.verdict = Verdict::kWrongStatus;
        r.summary = "expected exit status " + std::to_string(c.status) + ", actual " + std::to_string(r.exit_status);
        r.detail = r.summary + "\n";
    }
}

} // namespace

uint64_t output_cap(const Case& c, const RunSettings& settings)
{
    // With max_output at 1048576, a case expecting 2000000 bytes gets a cap of 2000001, and one
    // expecting 10 bytes keeps 1048576.
    const uint64_t expected = c.output ? c.output->size() : 0;
    return std::max<uint64_t>(settings.max_output, expected + 1);
}

CaseResult run_case(const BuiltProgram& program, const Case& c, const RunSettings& settings)
{
    // The clock starts before the machine is built and is read after judge, so the seconds include
    // setup and comparison. If loading fails, they stay 0.
    const auto started = std::chrono::steady_clock::now();
    CaseResult r;
    tavorun::Limits limits;
    limits.seconds = settings.time_limit;
    limits.output_bytes = output_cap(c, settings);
    tavorun::Pc pc(c.input, limits.output_bytes);
    std::string error;
    if (!pc.load(program.image, true, error)) {
        r.verdict = Verdict::kRuntimeError;
        r.summary = "the machine could not be set up: " + shown_name(error);
        r.detail = r.summary + "\n";
        return r;
    }
    const RunResult result = pc.machine().run(limits);
    judge(program, c, settings, pc, result, limits, r);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return r;
}

CaseResult not_compiled(const BuiltProgram& program)
{
    CaseResult r;
    r.verdict = Verdict::kNotCompiled;
    // Ends a problem text with a line end if it lacks one; an empty text stays empty.
    r.detail = program.problem.empty() || program.problem.back() == '\n' ? program.problem : program.problem + "\n";
    r.summary = first_line(program.problem);
    return r;
}

} // namespace tavotest
