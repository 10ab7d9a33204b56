// The exit statuses of tavo-run itself; a program that ends normally gives
// its own return code (0 for INT 20h and RET).
#pragma once

namespace tavorun::exit_status {

constexpr int kInternal = 1; // also: the output could not be written
constexpr int kUsage = 2;
constexpr int kBadImage = 3;
constexpr int kDivideOverflow = 4;
constexpr int kNotServiced = 5;
constexpr int kLimit = 6;
constexpr int kFault = 7;
// --stop-at-input-end: a read found the input used up.
constexpr int kWaitingForInput = 8;

} // namespace tavorun::exit_status
