// One case of one program: the program run in memory on the case's input,
// on a machine of its own with its own limits, and its verdict.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "case_folder.h"
#include "comparison.h"
#include "submission.h"
#include "verdict.h"

namespace tavotest {

struct RunSettings {
    double time_limit = 5;         // seconds of each run
    uint64_t max_output = 1 << 20; // bytes of output kept (then the program is stopped, and flagged)
    ComparisonRules rules;
};

struct CaseResult {
    Verdict verdict = Verdict::kPass;
    double seconds = 0;
    int exit_status = 0; // as tavo-run would end: the return code, 4 divide overflow, 6 a limit, ...
    bool output_capped = false;
    std::optional<Difference> difference; // of a wrong output or screen
    std::string detail;                   // for a person, in lines; empty for a pass
    std::string summary;                  // the same in one line
};

// The most output a case keeps: --max-output, and always one byte more
// than the case expects, so that a right output is never cut.
uint64_t output_cap(const Case& c, const RunSettings& settings);

CaseResult run_case(const BuiltProgram& program, const Case& c, const RunSettings& settings);

// The case of a program that is not ready.
CaseResult not_compiled(const BuiltProgram& program);

} // namespace tavotest
