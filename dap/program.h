// The program a debug session runs, loaded from the file `launch` names:
//
// - a source (NAME.TVS): compiled in memory as tavo-run compiles it, its
//   messages in the FILE:LINE:COL form, assembled by nasm with its listing,
//   and mapped (library/program_map.h): the source line of every byte;
// - a .COM image: debugged at the source level when NAME.TVS beside it
//   compiles to exactly these bytes, else at the level of the NAS lines
//   when NAME.NAS beside it assembles to them, else of its bytes alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/program_map.h"
#include "runner/source_program.h"

namespace tavodap {

struct DebugProgram {
    std::string path;                 // of the file launched, as made absolute
    std::string name;                 // the PROGRAM's name, else the file's stem
    bool has_source = false;          // the source's lines are known (compiled.source, map's lines)
    bool has_nas = false;             // the NAS text is known (the map's NAS lines, nas_lines)
    tavorun::CompiledSource compiled; // path, source, compilation (its NAS text), listing
    std::vector<uint8_t> image;
    tavo::ProgramMap map;
    std::vector<std::string> nas_lines; // the NAS text, line N at N - 1, without line ends
    std::size_t errors = 0;             // of the source's messages as shown

    // The NAS line's text without leading and trailing blanks ("" beyond the text).
    std::string nas_text(long number) const;
    // The name of the NAS file shown beside the source ("FIB.NAS").
    std::string nas_name() const;
};

enum class Loaded {
    kReady,       // the program can run
    kNotCompiled, // the source has errors: `messages` shows them
    kFailed,      // `error` says why (no such file, nasm missing, ...)
};

// The bytes of the regular file at `path` (at most 16 MiB): a source, the
// program's input.
bool read_regular_file(const std::string& path, std::string& bytes, std::string& error);

// Loads the program at `path` (relative paths from `folder` when it is not
// empty). `messages` gets the compiler's messages in the FILE:LINE:COL form
// with their source lines and carets.
Loaded load_program(const std::string& path, const std::string& folder, DebugProgram& program, std::string& messages,
                    std::string& error);

} // namespace tavodap
