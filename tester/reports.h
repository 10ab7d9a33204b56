// What tavo-test tells: on the terminal (a line per case for one program, a
// row per program for many) and in the files a course keeps or a CI
// system reads: CSV and HTML for the teacher, JUnit XML, TAP and JSON.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "case_folder.h"
#include "case_run.h"
#include "grading.h"

namespace tavotest {

// What every report says about the run as a whole.
struct RunDescription {
    std::string cases_folder;
    std::vector<std::string> case_names;
    RunSettings settings;
};

// Totals over all programs.
struct Totals {
    size_t programs = 0, programs_passed = 0;
    size_t passed = 0, failed = 0;
};
Totals totals_of(const std::vector<ProgramResult>& results);
std::string totals_line(const Totals& totals); // "N passed, M failed"

// The terminal, one program: a line per case with its verdict and time,
// under a failure its difference or error; the compiler's messages once,
// before the cases of a program that is not compiled.
std::string one_program_text(const ProgramResult& result, const RunDescription& run);

// The terminal, many programs: the table's heading, a row, the end.
class ClassTable {
public:
    explicit ClassTable(const std::vector<Submission>& programs);
    std::string heading() const;
    std::string row(const ProgramResult& result) const;
    std::string end(const std::vector<ProgramResult>& results) const;

private:
    size_t name_width_;
};

// The verdicts of a program's cases in a few words: "pass", "2 wrong
// output, 1 time limit", "not compiled: FIRST LINE OF THE MESSAGES".
std::string verdict_words(const ProgramResult& result);

std::string csv_report(const std::vector<ProgramResult>& results, const RunDescription& run);
std::string html_report(const std::vector<ProgramResult>& results, const RunDescription& run);
std::string junit_report(const std::vector<ProgramResult>& results, const RunDescription& run);
std::string tap_report(const std::vector<ProgramResult>& results, const RunDescription& run);
std::string json_report(const std::vector<ProgramResult>& results, const RunDescription& run);

// "0.004": seconds as every report writes them.
std::string seconds_text(double seconds);
// "5", "0.5": a time limit as it was given.
std::string limit_text(double seconds);

// "exactly", "ignoring line ends", ...: how outputs were compared.
std::string comparison_words(const ComparisonRules& rules);

} // namespace tavotest
