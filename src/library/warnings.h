// Warnings on the traps of the language, which the compiler itself never
// reports: each with a code (W1, ...), a name to switch it off (-Wno-NAME,
// an option of the editor or the page) and a section in docs/messages.md.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "library/compiler.h"
#include "library/message.h"

namespace tavo {

struct WarningKind {
    const char* code;  // "W1"
    const char* name;  // "for-step"
    const char* title; // the heading in docs/messages.md, after the code
};

// In the order of their codes.
const std::vector<WarningKind>& warning_kinds();
// The warning of that name, or nullptr.
const WarningKind* warning_named(std::string_view name);

// The warnings on `source` (as compiled in `compilation`, with
// Options::convert_lone_lf) whose names `off` does not hold, in source
// order. Those that need every use of every name (W2, W3) only come where
// `all_uses` says that the compilation read them (a program without errors).
std::vector<Message> warnings_of(std::string_view source, const Compilation& compilation,
                                 const std::set<std::string>& off, bool all_uses);

// W6 alone: the warning on the first lone LF of `source`, if it has one.
std::vector<Message> line_end_warning(std::string_view source, const Compilation& compilation);

} // namespace tavo
