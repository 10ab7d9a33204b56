// A folder of test cases, as judges keep them: NAME.in is a case's standard
// input (none: empty), NAME.out the standard output expected, byte for byte;
// NAME.screen the final 80 x 25 screen expected (as tavo-run --screen=FILE
// writes it) and NAME.status the exit status expected (default 0). A case
// has a .out or a .screen, or both. Extensions are read in any letter case;
// other files and folders are no cases and are passed over.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavotest {

struct Case {
    std::string name; // NAME
    std::string input;
    std::optional<std::string> output;
    std::optional<std::string> screen;
    int status = 0;
};

// The largest file of a case that is read.
constexpr uint64_t kLargestCaseFile = 64ULL << 20;

// The cases of `folder` in natural order ("2" before "10"); false with
// `error` saying what is wrong (a missing or unreadable folder or file, a
// case without .out or .screen, a .status that is no exit status, no case
// at all): the teacher's mistake, before anything runs.
bool read_case_folder(const std::string& folder, std::vector<Case>& cases, std::string& error);

} // namespace tavotest
