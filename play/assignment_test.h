// The Test of an assignment: the program run on its cases as tavo-test runs
// them (tavo-test itself, a child process with the limits of a run), once
// on the cases shown and once on the hidden ones. The cases are written
// into the request's folder from what the server read at its start, so
// that the Test needs nothing of the assignments' folder. The answer tells
// each shown case's verdict and difference; of the hidden ones only how
// many there are and how many passed.
#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "assignments.h"
#include "settings.h"

namespace play {

// The most of tavo-test's report read, for each of its two runs.
inline constexpr std::size_t kTestReport = 8 << 20;

struct TestOutcome {
    std::optional<nlohmann::json> test; // the answer's "test"
    std::string failure;                // why tavo-test could not tell (for a 500 answer)
    bool abandoned = false;             // the client left
};

// Tests the source written to `program_file` (a name in `folder`, which is
// the request's own) with the settings' tavo-test.
TestOutcome test_program(const Settings& settings, const std::string& folder, const std::string& program_file,
                         const Assignment& assignment, const std::function<bool()>& abandoned);

} // namespace play
