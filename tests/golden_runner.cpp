// Runs every golden case below the golden folder: compiles its source with
// tavo in a fresh folder and compares the exit status, the console output,
// the error file and the output file byte for byte. See golden/README.md.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "subprocess.h"

namespace fs = std::filesystem;

namespace {

using testing_support::read_file;
using testing_support::visible;

// Replaces every line that is exactly `marker` (with its CR LF) by `text`.
std::string expand(const std::string& text, const std::string& marker, const fs::path& fragment)
{
    // The marker counts only with its CR LF, so a marker at the very end of the text without a
    // line end stays as it is.
    const std::string line = marker + "\r\n";
    std::string result = text;
    for (std::size_t at = 0; (at = result.find(line, at)) != std::string::npos;) {
        // A match in the middle of a line, such as "x@HEADING@" before CR LF, is not a whole line;
        // it is stepped over and kept.
        if (at == 0 || result[at - 1] == '\n') {
            const std::string piece = read_file(fragment);
            result.replace(at, line.size(), piece);
            // The search resumes behind the inserted piece, so a marker line inside the fragment
            // is not expanded again and the loop cannot run for ever.
            at += piece.size();
        } else {
            at += line.size();
        }
    }
    return result;
}

// Each piece keeps its line feed, so the pieces joined give the text back: "a\nb" becomes "a\n"
// and "b". An empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without a line feed ends at the last byte; the length below then covers the
        // rest, and start becomes text.size(), which ends the loop.
        if (end == std::string::npos)
            end = text.size() - 1;
        lines.push_back(text.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

// One line of a report: its own line feed, shown, ends the report line.
std::string report_line(const char* mark, const std::string& line)
{
    std::string shown = mark + visible(line);
    if (shown.back() != '\n')
        shown += '\n';
    return shown;
}

// Empty when equal; otherwise the first difference with a few lines around it.
std::string difference(const std::string& expected, const std::string& actual)
{
    // The whole texts are compared first; because the split lines keep their ends, a missing final
    // line feed also shows up as a differing line.
    if (expected == actual)
        return "";
    const auto e = split_lines(expected);
    const auto a = split_lines(actual);
    // i ends at the first differing line, or at the length of the shorter text when that one is a
    // prefix of the other.
    std::size_t i = 0;
    while (i < e.size() && i < a.size() && e[i] == a[i])
        ++i;
    std::ostringstream report;
    report << "first difference at line " << i + 1 << " (expected " << e.size() << " lines, got " << a.size() << ")\n";
    // i is unsigned, so i - 3 would wrap round for the first three lines. With i = 1 the context
    // starts at 0, with i = 5 at 2.
    const std::size_t from = i >= 3 ? i - 3 : 0;
    for (std::size_t k = from; k < i; ++k)
        report << report_line("    ", e[k]);
    // At most four lines come from each side, starting at the difference; a side that has already
    // ended adds none.
    for (std::size_t k = i; k < std::min(e.size(), i + 4); ++k)
        report << report_line("  - ", e[k]);
    for (std::size_t k = i; k < std::min(a.size(), i + 4); ++k)
        report << report_line("  + ", a[k]);
    return report.str();
}

using RunResult = testing_support::Outcome;

// Runs a program in `folder`; the captured output lies beside the folder.
RunResult run(const fs::path& folder, const std::vector<std::string>& argv)
{
    return testing_support::run(argv, folder.string());
}

std::set<std::string> files_in(const fs::path& folder)
{
    // A set makes the result independent of the order in which the directory is read. Subfolders
    // are listed by name but not entered.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

bool is_case_file(const std::string& name)
{
    // These files steer the test and stay out of the work folder; rfind with position 0 is a
    // "starts with" test.
    return name.rfind("expected.", 0) == 0 || name.rfind("pre.", 0) == 0 || name == "args" || name == "nas_link";
}

std::string trim_line_end(std::string s)
{
    // Drops the CR that std::getline leaves at the end of a CR LF line, so an argument line "P\r"
    // becomes "P". Other white space stays.
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

// NASM's one warning for a generated file is the final END, a label alone on a line.
void check_assembles(const fs::path& folder, const std::string& nas_name, const std::string& nas_text)
{
    // An empty NASM_BINARY turns this check off, and the golden cases still run without the
    // assembler.
    const std::string nasm = NASM_BINARY;
    if (nasm.empty())
        return;
    // The program goes beside the folder too.
    const fs::path program = folder.parent_path() / (folder.filename().string() + ".com");
    const RunResult r = run(folder, {nasm, "-f", "bin", nas_name, "-o", program.string()});
    // Removed before the checks, so a failed check leaves no program behind; fs::remove does not
    // mind when nasm wrote none.
    fs::remove(program);
    EXPECT_EQ(r.status, 0) << "nasm failed:\n" << r.err;
    // The number of lines is the number of the last line: for a text of 40 lines, only a warning
    // that contains ":40: warning: label alone" and the rest of that phrase is accepted.
    const std::string last_line = std::to_string(split_lines(nas_text).size());
    std::istringstream messages(r.err + r.out);
    for (std::string line; std::getline(messages, line);) {
        const bool end_warning =
            line.find(":" + last_line + ": warning: label alone on a line without a colon") != std::string::npos;
        EXPECT_TRUE(end_warning) << "unexpected nasm message: " << line;
    }
}

class GoldenCase : public ::testing::Test {
public:
    explicit GoldenCase(fs::path case_dir) : dir(std::move(case_dir)) {}

    void TestBody() override
    {
        // The process id and the object's address keep the folders of test processes running side
        // by side, and of cases within one process, apart.
        const fs::path work = fs::temp_directory_path() / ("tavo-golden-" + std::to_string(getpid()) + "-" +
                                                           std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        // A folder left by an earlier run with the same name would add files to the final
        // comparison.
        fs::remove_all(work);
        fs::create_directories(work);

        std::vector<std::string> args;
        // Names of the files put into the work folder before the run; they must all still be there
        // afterwards.
        std::set<std::string> inputs;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            if (is_case_file(name))
                continue;
            fs::copy_file(entry.path(), work / name);
            inputs.insert(name);
            // By default the command gets the source's name without its extension, so P.TVS is
            // compiled as "P".
            if (entry.path().extension() == ".TVS")
                args = {entry.path().stem().string()};
        }
        // An args file replaces that default with one argument per line; an empty one runs the
        // command without arguments.
        if (fs::exists(dir / "args")) {
            args.clear();
            std::istringstream lines(read_file(dir / "args"));
            for (std::string line; std::getline(lines, line);)
                args.push_back(trim_line_end(line));
        }
        // The output names follow a single argument. With none or several the base is empty, and
        // the names become ".ERR" and ".NAS".
        const std::string base = args.size() == 1 ? args[0] : "";
        const std::string err_name = base + ".ERR";
        const std::string nas_name = base + ".NAS";
        // A pre file is placed under the name the compiler would write, so the run meets an output
        // file that already exists. The comma keeps both actions under the one condition.
        if (fs::exists(dir / "pre.ERR"))
            fs::copy_file(dir / "pre.ERR", work / err_name), inputs.insert(err_name);
        if (fs::exists(dir / "pre.NAS"))
            fs::copy_file(dir / "pre.NAS", work / nas_name), inputs.insert(nas_name);
        // The file's text is the link's target; a relative target is resolved from the work
        // folder.
        if (fs::exists(dir / "nas_link"))
            fs::create_symlink(trim_line_end(read_file(dir / "nas_link")), work / nas_name), inputs.insert(nas_name);

        std::vector<std::string> argv = {TAVO_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        const RunResult r = run(work, argv);

        // std::stoi stops at the line end after the number, and throws if the file does not start
        // with one.
        EXPECT_EQ(r.status, std::stoi(read_file(dir / "expected.status"))) << "exit status";
        const fs::path golden = GOLDEN_DIR;
        const std::string out = expand(read_file(dir / "expected.out"), "@HEADING@", golden / "heading.txt");
        EXPECT_EQ(difference(out, r.out), "") << "console output";
        EXPECT_EQ(r.err, "") << "standard error";

        // Output files join this set only where the case expects them, so the last comparison
        // finds both extra and missing files.
        std::set<std::string> expected_files = inputs;
        for (const auto& [kind, name] : {std::pair{"ERR", err_name}, std::pair{"NAS", nas_name}}) {
            const fs::path expected_path = dir / (std::string("expected.") + kind);
            const fs::path pre_path = dir / (std::string("pre.") + kind);
            // An expected file is compared with what was written. With a pre file alone, that file
            // must come through unchanged. With neither, a newly written output shows up in the
            // file list at the end.
            if (fs::exists(expected_path)) {
                std::string expected = read_file(expected_path);
                expected = expand(expected, "@RUNTIME@", golden / "runtime_library.txt");
                EXPECT_TRUE(fs::exists(work / name)) << name << " was not written";
                EXPECT_EQ(difference(expected, read_file(work / name)), "") << name;
                expected_files.insert(name);
                // Only a successful compilation is assembled, and not where the output name is a
                // link. The expected text supplies the number of the last line.
                if (std::string(kind) == "NAS" && r.status == 0 && !fs::exists(dir / "nas_link"))
                    check_assembles(work, name, expected);
            } else if (fs::exists(pre_path)) {
                EXPECT_EQ(read_file(work / name), read_file(pre_path)) << name << " was changed";
            }
        }
        EXPECT_EQ(files_in(work), expected_files) << "files in the folder after the run";
        fs::remove_all(work);
    }

private:
    fs::path dir;
};

std::string test_name(const fs::path& relative)
{
    std::string name;
    // Makes a path usable as a test name: "a/b-1" becomes "a_b_1". The cast is needed because
    // std::isalnum is undefined for negative char values.
    for (char ch : relative.generic_string())
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::vector<fs::path> cases;
    // A folder is a case when it holds expected.status, at any depth, so a new case needs no entry
    // here.
    for (const auto& entry : fs::recursive_directory_iterator(GOLDEN_DIR))
        if (entry.is_directory() && fs::exists(entry.path() / "expected.status"))
            cases.push_back(entry.path());
    // Directory order is unspecified; sorting gives the tests a stable order.
    std::sort(cases.begin(), cases.end());
    for (const fs::path& case_dir : cases) {
        const fs::path relative = fs::relative(case_dir, GOLDEN_DIR);
        // The first folder below the golden folder names the suite, so related cases can be picked
        // with one filter.
        const std::string suite = test_name(relative.begin()->string());
        ::testing::RegisterTest(("Golden_" + suite).c_str(), test_name(relative).c_str(), nullptr, nullptr, __FILE__,
                                __LINE__, [case_dir]() -> ::testing::Test* { return new GoldenCase(case_dir); });
    }
    // Tests have to be registered before this call; the framework creates each GoldenCase through
    // its factory and deletes it afterwards.
    return RUN_ALL_TESTS();
}
