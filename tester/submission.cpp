/*
 * Works in two steps: find_submission settles which file an argument means, without reading its
 * contents, and build_program turns that file into an image. A filled `problem` is what stops the
 * work: build_program copies the submission's problem and goes no further, and
 * BuiltProgram::ready() looks at nothing else. So a failing step has to leave a message that is
 * not empty.
 */
#include "submission.h"

#include <filesystem>

#include "files.h"
#include "library/presentation.h"
#include "machine/image.h"
#include "runner/diagnostic_printer.h"
#include "shown_text.h"

namespace tavotest {

namespace {

// Far more than any program a class writes: a larger file is no program
// to test, and is not read whole.
constexpr uint64_t kLargestSource = 16ULL << 20;

std::string without_trailing_slashes(std::string path)
{
    // The size test keeps the root folder "/" from becoming an empty path; "ann//" becomes "ann".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string listed(const std::vector<std::string>& names)
{
    constexpr size_t kShown = 8;
    std::string text;
    // At most eight names are written, so a crowded folder keeps the message short: ten names end
    // with " and 2 more".
    for (size_t i = 0; i < names.size() && i < kShown; ++i)
        text += (i > 0 ? ", " : "") + shown_name(names[i]);
    if (names.size() > kShown)
        text += " and " + std::to_string(names.size() - kShown) + " more";
    return text;
}

void find_in_folder(Submission& s)
{
    std::vector<std::string> names, sources;
    std::string error;
    if (!folder_names(s.argument, names, error)) {
        s.problem = error;
        return;
    }
    const std::string folder = without_trailing_slashes(s.argument);
    // The entry's kind is checked too, so a folder called OLD.TVS is not taken for a source.
    for (const std::string& name : names)
        if (upper_extension(name) == "TVS" && entry_kind(folder + "/" + name) == Entry::kFile)
            sources.push_back(name);
    if (sources.size() == 1) {
        s.file = folder + "/" + sources[0];
        return;
    }
    if (sources.empty())
        s.problem = names.empty() ? "the folder '" + s.name + "' is empty: it holds no .TVS file to test"
                                  : "the folder '" + s.name + "' holds no .TVS file to test, only " + listed(names);
    else
        s.problem = "the folder '" + s.name + "' holds " + std::to_string(sources.size()) + " .TVS files, " +
                    listed(sources) + ": which one is the program is not clear";
}

// Reads, compiles, assembles and maps in that order. A failure in the first three steps sets
// built.problem and returns with from_source still false.
void compile_source(const Submission& s, const std::string& scratch, const std::string& scratch_stem,
                    BuiltProgram& built)
{
    const std::string shown_path = shown_name(s.file);
    std::string source;
    tavo::Message failure;
    if (!tavorun::read_source(s.file, source, failure, kLargestSource)) {
        std::error_code unknown;
        // The size is asked only after reading has failed, to choose the message. On an error
        // file_size returns the largest possible number, which would pass for a huge file; hence
        // the test of `unknown`, which comes second because the call has to set it first.
        built.problem = std::filesystem::file_size(s.file, unknown) > kLargestSource && !unknown
                            ? shown_path + ": the file is larger than " + std::to_string(kLargestSource) +
                                  " bytes, too large for a TAVO program\n"
                            : tavorun::DiagnosticPrinter(shown_path, "", false).message(failure);
        return;
    }
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is used.
    std::string name = stem(s.file.substr(s.file.rfind('/') + 1));
    tavo::Compilation c = tavorun::compile_for_run(source, name, true);
    if (c.status != 0) {
        // The messages as tavo-run shows them.
        const tavo::Presentation shown = tavo::present(source, name, c);
        built.problem = shown_lines(tavorun::DiagnosticPrinter(shown_path, source, false).messages(shown, c, false));
        // A refusal without messages would leave the problem empty, and ready() would then report
        // a program that has no image.
        if (built.problem.empty())
            built.problem = shown_path + ": the compiler refused the program";
        return;
    }
    std::string error;
    if (!tavorun::assemble_in(scratch, scratch_stem, c, built.image, &built.compiled.listing, error)) {
        built.problem = shown_path + ": " + error;
        return;
    }
    // Without a map a runtime error is told without its line; nothing else
    // depends on it.
    tavo::map_program(c, built.compiled.listing, built.image.size(), built.map, error);
    // Reached only with an assembled image. The moves come last because the steps above still read
    // `source` and `c`.
    built.from_source = true;
    built.compiled.path = shown_path;
    built.compiled.source = std::move(source);
    built.compiled.compilation = std::move(c);
}

} // namespace

Submission find_submission(const std::string& argument)
{
    Submission s;
    s.argument = argument;
    s.name = shown_name(without_trailing_slashes(argument));
    if (argument.empty()) {
        s.problem = "an empty name is no program";
        return s;
    }
    switch (entry_kind(argument)) {
    case Entry::kFolder: find_in_folder(s); break;
    case Entry::kOther: s.problem = "'" + s.name + "' is neither a file nor a folder"; break;
    // A missing path is judged by its name like a file that exists; the failure to open it turns
    // up in build_program.
    case Entry::kMissing:
    case Entry::kFile:
        if (upper_extension(argument) == "COM") {
            s.source = false;
            s.file = argument;
        } else if (tavorun::names_source(argument)) {
            s.file = tavorun::source_path(argument); // a missing one is told by the compiler's own message
        } else {
            s.problem = "'" + s.name + "' is neither a TAVO source (.TVS) nor a .COM program nor a folder";
        }
        break;
    }
    return s;
}

void build_program(const Submission& submission, const std::string& scratch, const std::string& scratch_stem,
                   BuiltProgram& built)
{
    // Clears what an earlier build left in `built`, so that no old image or problem survives.
    built = BuiltProgram{};
    if (!submission.problem.empty()) {
        built.problem = submission.problem;
        return;
    }
    if (submission.source) {
        compile_source(submission, scratch, scratch_stem, built);
        return;
    }
    // For a .COM program from_source stays false and the map stays empty.
    std::string error;
    if (!tavorun::read_com_image(submission.file, built.image, error))
        built.problem = shown_lines(error);
}

// Without a line feed find gives npos, and substr then returns the whole text.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

} // namespace tavotest
