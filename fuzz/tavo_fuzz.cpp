// The fuzz target: every input is the text of a source file, compiled whole
// as `tavo FUZZ` would compile it, and checked by check_source (checks.cpp).
// A failed property is a crash, so libFuzzer keeps the input.

#include <cstdio>
#include <cstdlib>

#include "checks.h"
#include "in_process.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silence_console();
    checks_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bad = check_source(data, size);
    if (!bad.empty()) {
        std::fprintf(stderr, "tavo_fuzz: %s", bad.c_str());
        std::abort();
    }
    return 0;
}
