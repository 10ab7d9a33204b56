// The end-to-end suite: every folder below tests/e2e that holds a prog.TVS
// is one case. The source is compiled by tavo, assembled by nasm -f bin and
// run by tavo-run with input.txt as its standard input; standard output must
// equal expected.txt byte for byte. Optional files:
//   expected.screen  the final 80 x 25 screen (tavo-run --screen=FILE)
//   expected.status  the exit status of tavo-run (default 0)
//   expected.err     its standard error (default: anything)
// The example programs of examples/ are cases too: NAME.TVS with NAME.out,
// and NAME.in and NAME.screen where the example has them.
// Every case runs twice: in the three steps tavo, nasm, tavo-run PROG.COM,
// and in one step, tavo-run PROG.TVS.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "subprocess.h"

namespace {

namespace ts = testing_support;

bool is_dir(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Case {
    std::string name;
    std::string source, input, expected, screen, status, err; // file paths; empty: none
    std::string source_err; // of the run from source, when it says more (a runtime error's place); empty: err
    std::string warnings;   // what tavo-run shows on the source before it runs it; empty: nothing
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string if_exists(const std::string& path) { return ts::file_exists(path) ? path : std::string(); }

void find_cases(const std::string& dir, const std::string& name, std::vector<Case>& cases)
{
    if (ts::file_exists(dir + "/prog.TVS"))
        cases.push_back(Case{name, dir + "/prog.TVS", if_exists(dir + "/input.txt"), dir + "/expected.txt",
                             if_exists(dir + "/expected.screen"), if_exists(dir + "/expected.status"),
                             if_exists(dir + "/expected.err"), if_exists(dir + "/expected.source.err"),
                             if_exists(dir + "/expected.warnings")});
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> children;
    while (dirent* e = readdir(d)) {
        std::string child = e->d_name;
        if (child != "." && child != ".." && is_dir(dir + "/" + child))
            children.push_back(child);
    }
    closedir(d);
    std::sort(children.begin(), children.end());
    for (const std::string& child : children)
        find_cases(dir + "/" + child, name.empty() ? child : name + "/" + child, cases);
}

void find_examples(const std::string& dir, std::vector<Case>& cases)
{
    DIR* d = opendir(dir.c_str());
    if (d == nullptr)
        return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        std::string file = e->d_name;
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".TVS") == 0)
            names.push_back(file.substr(0, file.size() - 4));
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string& n : names) {
        std::string base = dir + "/" + n;
        if (!ts::file_exists(base + ".out"))
            continue;
        cases.push_back(Case{"examples/" + n, base + ".TVS", if_exists(base + ".in"), base + ".out",
                             if_exists(base + ".screen"), "", "", "",
                             if_exists(std::string(E2E_DIR) + "/examples/" + n + ".warnings")});
    }
}

std::vector<Case> all_cases()
{
    std::vector<Case> cases;
    find_cases(E2E_DIR, "", cases);
    find_examples(EXAMPLES_DIR, cases);
    return cases;
}

class EndToEnd : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (std::string(NASM_BINARY).empty())
            GTEST_SKIP() << "nasm is not installed";
        work_ = ts::make_temp_dir("tavo-e2e-");
        ASSERT_FALSE(work_.empty());
    }
    void TearDown() override
    {
        if (!HasFailure())
            ts::remove_tree(work_);
        else
            std::printf("the failed case's files are kept in %s\n", work_.c_str());
    }
    // Runs tavo-run on `program` with the case's input; the output, status,
    // standard error (when the case gives it, or always when `from_source`,
    // then the warnings on the source and expected.source.err where there is
    // one) and final screen must be the case's.
    void expect_run_as_the_case_says(const Case& c, const std::string& program, bool from_source = false)
    {
        const std::string& err = from_source && !c.source_err.empty() ? c.source_err : c.err;
        std::vector<std::string> argv{TAVO_RUN_BINARY, "--time-limit=30"};
        if (!c.screen.empty())
            argv.push_back("--screen=PROG.SCR");
        argv.push_back(program);
        ts::Outcome ran = ts::run(argv, work_, c.input);

        int status = c.status.empty() ? 0 : std::stoi(ts::read_file(c.status));
        EXPECT_EQ(ran.status, status) << ran.err;
        EXPECT_EQ(ts::visible(ran.out), ts::visible(ts::read_file(c.expected))) << "standard output";
        if (!err.empty() || from_source) {
            const std::string warnings = from_source && !c.warnings.empty() ? ts::read_file(c.warnings) : "";
            EXPECT_EQ(ran.err, warnings + (err.empty() ? std::string() : ts::read_file(err))) << "standard error";
        }
        if (!c.screen.empty()) {
            EXPECT_EQ(ts::visible(ts::read_file(work_ + "/PROG.SCR")), ts::visible(ts::read_file(c.screen)))
                << "final screen";
        }
    }

    std::string work_;
};

TEST_P(EndToEnd, CompilesAssemblesAndRunsAsTheSourceSays)
{
    const Case& c = GetParam();
    ts::write_file(work_ + "/PROG.TVS", ts::read_file(c.source));

    ts::Outcome compiled = ts::run({TAVO_BINARY, "PROG"}, work_);
    ASSERT_EQ(compiled.status, 0) << "tavo failed:\n" << compiled.out << ts::read_file(work_ + "/PROG.ERR");

    ts::Outcome assembled = ts::run({NASM_BINARY, "-f", "bin", "PROG.NAS", "-o", "PROG.COM"}, work_);
    ASSERT_EQ(assembled.status, 0) << "nasm failed:\n" << assembled.err;

    expect_run_as_the_case_says(c, "PROG.COM");
}

// The same case in one step: tavo-run compiles, assembles and runs the
// source itself, shows nothing more on standard error (but the warnings on
// the source and a runtime error's place) and leaves nothing beside the
// source.
TEST_P(EndToEnd, RunsInOneStepFromTheSource)
{
    const Case& c = GetParam();
    ts::write_file(work_ + "/PROG.TVS", ts::read_file(c.source));
    expect_run_as_the_case_says(c, "PROG.TVS", true);
    EXPECT_FALSE(ts::file_exists(work_ + "/PROG.NAS") || ts::file_exists(work_ + "/PROG.ERR") ||
                 ts::file_exists(work_ + "/PROG.COM"));
}

std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(all_cases()), case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

} // namespace
