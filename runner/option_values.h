// The values of command-line options that the programs running TAVO
// programs share (tavo-run, tavo-test): seconds and counts, read strictly.
#pragma once

#include <cstdint>
#include <string>

namespace tavorun {

// The largest time limit: larger values are refused rather than let
// overflow the clock (about 11.6 days).
constexpr double kMaxSeconds = 1e6;

// A decimal number of seconds, 0 to kMaxSeconds ("2", "0.5", "1e-3"); no
// sign, no hexadecimal, no "inf" or "nan". A positive value too small for a
// double is a limit all the same. `too_large` tells a value above the
// largest from a text that is no number.
bool parse_seconds(const std::string& text, double& value, bool& too_large);

// A whole decimal number that fits in 64 bits, without sign.
bool parse_count(const std::string& text, uint64_t& value);

} // namespace tavorun
