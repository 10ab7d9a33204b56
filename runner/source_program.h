// `tavo-run PROG.TVS`: a TAVO source in one step. The source is compiled in
// memory (lone LFs taken as line ends), its messages go to standard error
// in GCC's form, and without errors it is assembled by nasm in a private
// temporary folder and handed back as an image to run. Nothing is written
// beside the source unless --build asks for PROG.NAS, PROG.ERR and PROG.COM.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostic_printer.h"
#include "library/compiler.h"
#include "library/presentation.h"

namespace tavorun {

enum class SourceAction {
    kRun,   // compile, assemble and run
    kBuild, // write NAME.NAS, NAME.ERR and NAME.COM beside the source; run nothing
    kCheck, // only show the messages
};

struct SourceOptions {
    SourceAction action = SourceAction::kRun;
    Colour colour = Colour::kAuto;
    tavo::PresentationOptions messages; // --all-messages, -Wno-NAME
};

// Takes --build, --check, --all-messages and --color[=never|always|auto]:
// true when `name` is one of them; `error` is set when its value is wrong.
bool parse_source_option(const std::string& name, bool has_value, const std::string& value, SourceOptions& options,
                         std::string& error);

// Takes -Wno-NAME (the warning NAME off) and -WNAME (on again): true when
// `arg` is of that form; `error` is set when NAME is no warning's name.
bool parse_warning_option(const std::string& arg, SourceOptions& options, std::string& error);

// A source is named NAME.TVS or NAME.tvs (any case), or NAME without an
// extension when NAME.TVS or NAME.tvs exists or NAME itself does not (an
// existing file NAME is run as a .COM image, as before).
bool names_source(const std::string& program);

// The file of a source so named: NAME.TVS, else NAME.tvs, for a name
// without extension; the name itself otherwise. A missing file is reported
// by the reader under this name.
std::string source_path(const std::string& program);

// The bytes of the source file at `path`; false, with the compiler's own
// fatal message (F101, F102) in `failure`, when it cannot be read (or is
// larger than `limit` bytes; 0: no limit).
bool read_source(const std::string& path, std::string& bytes, tavo::Message& failure, uint64_t limit = 0);

// Compiles source bytes as a run does: lone LFs taken as line ends, under
// the name `stem` (made PROG when the compiler refuses that name for its
// files: a run writes none), with the operators' places when `mapped`.
tavo::Compilation compile_for_run(std::string_view source, std::string& stem, bool mapped);

// Assembles `c` in `folder` as STEM.NAS into STEM.COM, whose bytes come back
// in `image`; with `listing`, nasm's listing (STEM.LST) too. False with
// `error` in one line when a file cannot be written or read or nasm fails.
// Safe to call from many threads at once, each in a folder of its own.
bool assemble_in(const std::string& folder, const std::string& stem, const tavo::Compilation& c,
                 std::vector<uint8_t>& image, std::string* listing, std::string& error);

// What prepare_source returns when `image` holds the program to run.
constexpr int kRunImage = -1;

// Exit status of a source with errors, or that was not compiled.
constexpr int kExitNotCompiled = 1;

// What a run needs besides the image to say where in the source it is: the
// source, its compilation and, when mapped, nasm's listing of the NAS text.
struct CompiledSource {
    std::string path; // of the source file
    std::string source;
    tavo::Compilation compilation;
    std::string listing;
};

// Compiles `program` and does what `options` say. Returns kRunImage with
// the assembled program in `image` (and, when `compiled` is given, what
// made it), or the exit status to end with. `mapped` asks for what the
// program's map needs (the listing, the operators' places) at once.
int prepare_source(const std::string& program, const SourceOptions& options, std::vector<uint8_t>& image,
                   CompiledSource* compiled = nullptr, bool mapped = false);

// Assembles `c`'s NAS text with nasm in a private scratch folder (gone
// before this returns) as STEM.NAS: the image, and nasm's listing when
// `listing` is given. False with `error` saying why (nasm's own messages are
// on standard error). One at a time per process (ScratchFolder).
bool assemble_program(const std::string& stem, const tavo::Compilation& c, std::vector<uint8_t>& image,
                      std::string* listing, std::string& error);

// What `mapped` gives, afterwards, for a run that stopped: the source is
// compiled and assembled again, with the operators' places and nasm's
// listing, which a run does not wait for. False when nasm fails (after a
// message on standard error) or the program comes out otherwise.
bool map_afterwards(CompiledSource& compiled, const std::vector<uint8_t>& image);

} // namespace tavorun
