// The command line of tavo-test.
#pragma once

#include <string>
#include <vector>

#include "case_run.h"

namespace tavotest {

// Exit statuses.
constexpr int kAllPassed = 0;
constexpr int kSomeFailed = 1;
constexpr int kUsage = 2;

struct Options {
    std::string cases;
    std::vector<std::string> programs;
    RunSettings run;
    unsigned jobs = 0; // 0: one per processor
    std::vector<std::string> csv_reports, html_reports;
    std::string junit;
    bool tap = false, json = false;  // instead of the text on standard output
    std::string tap_file, json_file; // or into these files
};

// Fills `options`. Returns -1 to go on, or the exit status to end with
// (0 after --help or --version, kUsage after a message on standard error).
int parse_options(int argc, char** argv, Options& options);

// Writes "tavo-test: MESSAGE" on standard error.
void complain(const std::string& message);

} // namespace tavotest
