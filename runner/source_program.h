// `tavo-run PROG.TVS`: a TAVO source in one step. The source is compiled in
// memory (lone LFs taken as line ends), its messages go to standard error
// in GCC's form, and without errors it is assembled by nasm in a private
// temporary folder and handed back as an image to run. Nothing is written
// beside the source unless --build asks for PROG.NAS, PROG.ERR and PROG.COM.
#pragma once

#include <cstdint>
#include <string>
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

// What `mapped` gives, afterwards, for a run that stopped: the source is
// compiled and assembled again, with the operators' places and nasm's
// listing, which a run does not wait for. False when nasm fails (after a
// message on standard error) or the program comes out otherwise.
bool map_afterwards(CompiledSource& compiled, const std::vector<uint8_t>& image);

} // namespace tavorun
