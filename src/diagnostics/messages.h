// The compiler's messages by name (the table is messages.def), and the one
// way to issue one: through the diagnostic stream cer.
#pragma once

namespace msg {

enum Id {
#define MESSAGE(name, number, text) name,
#define FATAL(name, number, text) name,
#include "diagnostics/messages.def"
#undef MESSAGE
#undef FATAL
};

struct TMessage {
    int number;
    const char* text;
    bool fatal; // written without a line, and ends the compilation
};

inline constexpr TMessage table[] = {
#define MESSAGE(name, number, text) {number, text, false},
#define FATAL(name, number, text) {number, text, true},
#include "diagnostics/messages.def"
#undef MESSAGE
#undef FATAL
};

} // namespace msg

// Issues the message as found on `line`; a fatal message is written without it.
void report(msg::Id id, long line);
// A fatal message, which has no line.
inline void report(msg::Id id) { report(id, -1); }
