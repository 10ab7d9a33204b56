// What must hold after compiling any source at all, checked after one whole
// in-process compilation: the fuzz target's oracle, also used by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Creates the in-memory files; call once before check_source.
void checks_setup();

// Compiles `data` as the source FUZZ.TVS and returns "" when every property
// holds, otherwise what failed followed by the file that shows it. One input
// in `padded_share` (1: every input) is also compiled behind blanks that put
// the end of the scanner's read buffer inside it.
std::string check_source(const std::uint8_t* data, std::size_t size, unsigned padded_share = 4);
