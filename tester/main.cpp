// tavo-test: a teacher's test cases for a whole class's programs. Each
// program is compiled once, in memory, and each case runs in this process
// on a machine of its own, many at once.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "case_folder.h"
#include "files.h"
#include "grading.h"
#include "options.h"
#include "reports.h"
#include "scratch_space.h"
#include "shown_text.h"
#include "submission.h"

namespace {

using namespace tavotest;

// A report file to write at the end, and what goes into it.
struct ReportFile {
    std::string path;
    // The report makers share this signature, so main() can write every format in one loop.
    std::string (*make)(const std::vector<ProgramResult>&, const RunDescription&);
};

// Lists only reports that go to files. A --tap or --json without a file leaves its name empty
// here, and main() prints it on standard output instead.
std::vector<ReportFile> report_files(const Options& options)
{
    std::vector<ReportFile> files;
    for (const std::string& path : options.csv_reports)
        files.push_back({path, csv_report});
    for (const std::string& path : options.html_reports)
        files.push_back({path, html_report});
    if (!options.junit.empty())
        files.push_back({options.junit, junit_report});
    if (!options.tap_file.empty())
        files.push_back({options.tap_file, tap_report});
    if (!options.json_file.empty())
        files.push_back({options.json_file, json_report});
    return files;
}

// Compares the files themselves, so links and different spellings of a path are seen through. An
// error gives false, so a report that does not exist yet matches no input.
bool same_file(const std::string& a, const std::string& b)
{
    std::error_code unused;
    return std::filesystem::equivalent(a, b, unused);
}

// Before anything runs: each report can be written, and none would
// overwrite a program, a case or another report.
bool check_report_files(const std::vector<ReportFile>& files, const std::vector<Submission>& programs,
                        const std::string& cases_folder, const std::vector<Case>& cases)
{
    std::vector<std::string> inputs;
    for (const Submission& s : programs)
        if (!s.file.empty())
            inputs.push_back(s.file);
    // Every name in the cases folder counts as an input, not just the files that made up a case.
    std::vector<std::string> names;
    std::string unused;
    folder_names(cases_folder, names, unused);
    for (const std::string& name : names)
        inputs.push_back(cases_folder + "/" + name);
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i].path;
        for (const std::string& input : inputs)
            if (same_file(path, input)) {
                complain("the report '" + shown_name(path) + "' would overwrite '" + shown_name(input) + "'");
                return false;
            }
        // The texts are compared as well because same_file() cannot match files that do not exist
        // yet: --tap=r --json=r is caught by the text alone.
        for (size_t j = 0; j < i; ++j)
            if (path == files[j].path || same_file(path, files[j].path)) {
                complain("two reports would go to '" + shown_name(path) + "'");
                return false;
            }
        // An existing report has to be writable itself; a new one needs a writable folder to be
        // created in. For "class.csv" the parent is empty, which stands for the current folder.
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        const std::string where = folder.empty() ? "." : folder.string();
        const bool exists = entry_kind(path) != Entry::kMissing;
        if (entry_kind(path) == Entry::kFolder ||
            (exists ? access(path.c_str(), W_OK) : access(where.c_str(), W_OK)) != 0) {
            complain("cannot write the report '" + shown_name(path) + "'");
            return false;
        }
    }
    (void)cases;
    return true;
}

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The <= lets a colon at the end count as one more, empty entry: "/bin:" gives "/bin" and then
    // ".". The last round sets start past the size, which ends the loop.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        // An empty entry in PATH means the current folder.
        const std::string folder = end > start ? folders.substr(start, end - start) : ".";
        if (access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool write_report(const ReportFile& file, const std::vector<ProgramResult>& results, const RunDescription& run)
{
    std::ofstream out(file.path, std::ios::binary | std::ios::trunc);
    out << file.make(results, run);
    // Closed before the test, because buffered text may reach the disk only now and a full disk
    // shows up here. A failed open leaves the stream failed too, so one test covers all three
    // steps.
    out.close();
    if (!out)
        complain("cannot write the report '" + shown_name(file.path) + "'");
    return static_cast<bool>(out);
}

void print(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// The text on standard output as the programs are done, in their order.
void print_text(Grading& grading, const std::vector<Submission>& programs, const RunDescription& run)
{
    if (programs.size() == 1) {
        print(one_program_text(grading.result(0), run));
        return;
    }
    ClassTable table(programs);
    print(table.heading());
    for (size_t i = 0; i < programs.size(); ++i) {
        // result(i) blocks until program i is done, so a later program that finishes first waits
        // for its row. The flush shows each row at once even when the output is a pipe.
        print(table.row(grading.result(i)));
        std::fflush(stdout);
    }
    print(table.end(grading.all_results()));
}

} // namespace

// Checks everything it can before the first program runs, so that a mistake in the arguments costs
// no grading time. The exit status tells a run that could not be completed or reported from one
// where cases failed.
int main(int argc, char** argv)
{
    // A reader that goes away (tavo-test ... | head) makes writes fail
    // instead of ending tavo-test before it has cleaned up.
    signal(SIGPIPE, SIG_IGN);
    Options options;
    const int parsed = parse_options(argc, argv, options);
    // A negative value means go on; anything else is already the exit status, such as 0 after
    // --help.
    if (parsed >= 0)
        return parsed;

    std::vector<Case> cases;
    std::string error;
    if (!read_case_folder(options.cases, cases, error)) {
        complain(error);
        return kUsage;
    }
    std::vector<Submission> programs;
    bool any_source = false;
    for (const std::string& argument : options.programs) {
        programs.push_back(find_submission(argument));
        // Only a source that was found needs the assembler; a class of .COM programs can be tested
        // without nasm.
        any_source = any_source || (programs.back().source && !programs.back().file.empty());
    }
    const std::vector<ReportFile> files = report_files(options);
    if (!check_report_files(files, programs, options.cases, cases))
        return kUsage;
    if (any_source && !on_path("nasm")) {
        complain("nasm, which assembles the programs, is not installed (or not on PATH): install the Debian "
                 "package nasm (apt-get install nasm)");
        return kUsage;
    }

    RunDescription run;
    run.cases_folder = options.cases;
    for (const Case& c : cases)
        run.case_names.push_back(c.name);
    run.settings = options.run;

    // Declared before grading, and so destroyed after it: the destructor of grading joins the
    // threads, which may still be using the scratch space.
    ScratchSpace scratch;
    if (!scratch.create(error)) {
        complain(error);
        return kUsage;
    }
    Grading grading(cases, programs, options.run, scratch);
    // hardware_concurrency() may return 0 when the number is unknown, hence the minimum of one
    // thread.
    grading.start(options.jobs > 0 ? options.jobs : std::max(1u, std::thread::hardware_concurrency()));
    if (options.tap && options.tap_file.empty())
        print(tap_report(grading.all_results(), run));
    else if (options.json && options.json_file.empty())
        print(json_report(grading.all_results(), run));
    else
        print_text(grading, programs, run);
    bool written = true;
    // write_report() stands first in the && so that it runs for each file, even after an earlier
    // one has failed.
    for (const ReportFile& file : files)
        written = write_report(file, grading.all_results(), run) && written;
    // Output still in the buffer can fail only at the flush, and ferror() remembers earlier
    // failures. With SIGPIPE ignored, a closed pipe is noticed here.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        complain("cannot write to standard output");
        written = false;
    }
    if (!written)
        return kUsage;
    // Reached only when every report was written: a failed write outranks the verdicts in the exit
    // status.
    return totals_of(grading.all_results()).failed == 0 ? kAllPassed : kSomeFailed;
}
