// The console frame of one compilation, the same for the command and for
// compilations in memory: the heading, the refusal of a long name, and the
// closing summary with the verdict.
#pragma once

#include <cstddef>

// File names are kept in 80-byte buffers: the name, the extension and a zero.
constexpr std::size_t NAME_BUFFER = 80;
constexpr std::size_t MAX_NAME_ARGUMENT = NAME_BUFFER - 5;

void write_heading();
void write_console_line(const char* line);
// False, after saying so, when the name leaves no room for its extension.
bool name_fits(const char* argument);
// Prints the counts, notes the result in the error file and prints it;
// true when the source compiled.
bool write_summary();
