/*
 * Gives each verdict its fixed wording, which reports print as it stands.
 */
#include "verdict.h"

namespace tavotest {

const char* verdict_name(Verdict verdict)
{
    switch (verdict) {
    case Verdict::kPass: return "pass";
    case Verdict::kWrongOutput: return "wrong output";
    case Verdict::kWrongScreen: return "wrong screen";
    case Verdict::kWrongStatus: return "wrong status";
    case Verdict::kTimeLimit: return "time limit";
    case Verdict::kRuntimeError: return "runtime error";
    case Verdict::kNotCompiled: return "not compiled";
    }
    // Reached only by a value outside the enumerators; callers still get a valid string.
    return "not compiled";
}

} // namespace tavotest
