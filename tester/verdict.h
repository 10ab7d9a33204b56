// What a case's run comes to, in the words of the judges and autograders
// that courses know.
#pragma once

namespace tavotest {

// In the order a class table lists them.
enum class Verdict {
    kPass,
    kWrongOutput,
    kWrongScreen,
    kWrongStatus,
    kTimeLimit,
    kRuntimeError, // divide overflow, a processor fault, a service the machine lacks
    kNotCompiled,  // also: no program to test (a folder without one .TVS, an unreadable .COM)
};

constexpr int kVerdictCount = 7;

// "pass", "wrong output", ...: the name every output uses.
const char* verdict_name(Verdict verdict);

} // namespace tavotest
