#include "assignment_test.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdio>

#include "child_process.h"
#include "cp437.h"
#include "work_folder.h"

namespace play {

namespace {

using json = nlohmann::json;

// tavo-test's exit statuses: every case passed, some failed.
constexpr int kAllPassed = 0;
constexpr int kSomeFailed = 1;

constexpr double kGraceSeconds = 2;

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// One run of tavo-test on one folder of cases: its JSON, or why not.
struct CaseRun {
    std::optional<json> report;
    std::string failure;
    bool abandoned = false;
};

// The cases as files again, in `folder`/`name`.
bool write_cases(const std::string& folder, const std::string& name, const std::vector<tavotest::Case>& cases)
{
    const std::string into = folder + "/" + name;
    if (mkdir(into.c_str(), 0700) != 0)
        return false;
    bool written = true;
    for (const tavotest::Case& c : cases) {
        const std::string base = into + "/" + c.name;
        written = written && (c.input.empty() || write_file(base + ".in", c.input));
        written = written && (!c.output || write_file(base + ".out", *c.output));
        written = written && (!c.screen || write_file(base + ".screen", *c.screen));
        written = written && (c.status == 0 || write_file(base + ".status", std::to_string(c.status) + "\n"));
    }
    return written;
}

CaseRun run_cases(const Settings& settings, const std::string& folder, const std::string& program_file,
                  const std::string& cases, const std::vector<tavotest::Case>& list,
                  const std::function<bool()>& abandoned)
{
    CaseRun run;
    if (!write_cases(folder, cases, list)) {
        run.failure = "cannot write the cases in the request's folder";
        return run;
    }
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", settings.time_limit);
    ChildRequest request;
    // One run at a time: the Test holds one turn to run, as a run does.
    request.argv = {settings.tavo_test,
                    "--json",
                    "--jobs=1",
                    std::string("--time-limit=") + limit,
                    "--max-output=" + std::to_string(settings.max_output),
                    "--",
                    cases,
                    program_file};
    request.program = settings.tavo_test_program;
    request.folder = folder;
    // nasm is found where the server finds it; the assembly goes into the
    // request's folder.
    request.environment = {"PATH=" + folder_of(settings.nasm) + ":/usr/bin:/bin", "TMPDIR=" + folder};
    const double seconds =
        settings.time_limit * static_cast<double>(list.size()) + settings.nasm_seconds + kGraceSeconds;
    request.limits.cpu_seconds = static_cast<long>(std::ceil(seconds));
    request.limits.wall_seconds = seconds;
    request.limits.memory_bytes = settings.run_memory;
    request.limits.file_bytes = 16 << 20; // nasm's listing of the largest program
    request.limits.output_bytes = kTestReport;
    request.abandoned = abandoned;
    ChildResult child = run_child(request);
    if (child.was_abandoned) {
        run.abandoned = true;
        return run;
    }
    if (!child.started || !child.exited || (child.exit_status != kAllPassed && child.exit_status != kSomeFailed)) {
        run.failure = "tavo-test failed (" +
                      (!child.started    ? child.error
                       : child.timed_out ? std::string("it took longer than its time limit")
                       : child.exited    ? "status " + std::to_string(child.exit_status) + ": " + child.error
                                         : "signal " + std::to_string(child.signal)) +
                      ")";
        return run;
    }
    try {
        run.report = json::parse(child.output);
    } catch (const json::exception& e) {
        std::fprintf(stderr, "tavo-play: tavo-test's answer is not JSON: %s\n", e.what());
        run.failure = "tavo-test's answer is not JSON";
    }
    return run;
}

// A shown case as the page shows it: its verdict and, for a failure, what
// tavo-test says of it.
json shown_case(const json& c)
{
    json shown = {{"case", c.value("case", "")}, {"verdict", c.value("verdict", "")}};
    for (const char* field : {"seconds", "summary", "detail", "difference"})
        if (c.contains(field))
            shown[field] = c[field];
    return shown;
}

// The cases of a report, and how many passed.
struct Counts {
    size_t total = 0, passed = 0;
};

Counts counts_of(const json& report)
{
    return {report.value("passed", size_t{0}) + report.value("failed", size_t{0}), report.value("passed", size_t{0})};
}

} // namespace

TestOutcome test_program(const Settings& settings, const std::string& folder, const std::string& program_file,
                         const Assignment& assignment, const std::function<bool()>& abandoned)
{
    TestOutcome outcome;
    CaseRun shown = run_cases(settings, folder, program_file, "cases", assignment.shown, abandoned);
    if (shown.abandoned || !shown.failure.empty()) {
        outcome.abandoned = shown.abandoned;
        outcome.failure = shown.failure;
        return outcome;
    }
    json cases = json::array();
    try {
        const json& program = shown.report->at("programs").at(0);
        // A program tavo-test could not build: its messages, once.
        if (program.contains("problem"))
            return {json{{"assignment", assignment.id}, {"problem", program["problem"]}}, "", false};
        for (const json& c : program.at("cases"))
            cases.push_back(shown_case(c));
    } catch (const json::exception& e) {
        std::fprintf(stderr, "tavo-play: tavo-test's answer lacks its results: %s\n", e.what());
        outcome.failure = "tavo-test's answer lacks its results";
        return outcome;
    }
    const Counts shown_counts = counts_of(*shown.report);
    // Only one report is held at a time (see kTestReport).
    shown.report.reset();
    Counts hidden_counts;
    if (!assignment.hidden.empty()) {
        CaseRun hidden = run_cases(settings, folder, program_file, "hidden", assignment.hidden, abandoned);
        if (hidden.abandoned || !hidden.failure.empty()) {
            outcome.abandoned = hidden.abandoned;
            outcome.failure = hidden.failure;
            return outcome;
        }
        // Counted, never shown: nothing of these cases but the two numbers.
        hidden_counts = counts_of(*hidden.report);
    }
    const size_t passed = shown_counts.passed + hidden_counts.passed;
    const size_t total = shown_counts.total + hidden_counts.total;
    outcome.test = json{{"assignment", assignment.id},
                        {"cases", std::move(cases)},
                        {"hidden", {{"total", hidden_counts.total}, {"passed", hidden_counts.passed}}},
                        {"passed", passed},
                        {"failed", total - passed}};
    return outcome;
}

} // namespace play
