// What a PROGRAM argument of tavo-test names: a TAVO source, a .COM
// program, or a folder (a student's submission) with one .TVS in it. And
// the program made ready to run: a source compiled in memory and assembled
// by nasm, once, with the map that places its runtime errors.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/program_map.h"
#include "runner/source_program.h"

namespace tavotest {

struct Submission {
    std::string argument; // as given
    std::string name;     // as tables show it: the argument without a trailing slash, as UTF-8
    std::string file;     // the source or .COM program to test; empty when there is none
    bool source = true;   // a TAVO source, else a .COM program
    std::string problem;  // why there is nothing to test, when `file` is empty
};

// Finds the program `argument` names. A folder must hold one .TVS file
// (the extension in any case); else the problem says what it holds.
Submission find_submission(const std::string& argument);

// A program ready to run, or why it is not.
struct BuiltProgram {
    std::string problem; // the compiler's messages, or what stands in the way; empty when ready
    std::vector<uint8_t> image;
    bool from_source = false;
    tavorun::CompiledSource compiled; // of a source: what places a runtime error
    tavo::ProgramMap map;
    bool ready() const { return problem.empty(); }
};

// Compiles and assembles the submission's source (files named SCRATCH_STEM
// in the folder `scratch`, which nothing else uses at the same time), or
// reads its .COM program.
void build_program(const Submission& submission, const std::string& scratch, const std::string& scratch_stem,
                   BuiltProgram& built);

// The first line of a problem, for a table's cell.
std::string first_line(const std::string& text);

} // namespace tavotest
