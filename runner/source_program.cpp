/*
 * Takes a program named on the command line from its source to an image in memory, to files beside
 * the source or to a bare verdict. prepare_source leads: it finds and reads the file, compiles it,
 * shows the messages and only then parts by action. A run goes through a scratch folder, whose
 * files are read back before it is removed. map_afterwards repeats compilation and assembly for a
 * run that stopped, and accepts the second result only if it equals the first. Functions with an
 * `error` parameter leave the reporting to their caller.
 */
#include "source_program.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "diagnostics/messages.h"
#include "file_bytes.h"
#include "library/compiler.h"
#include "library/warnings.h"
#include "machine/image.h"
#include "nasm.h"
#include "scratch_folder.h"

namespace tavorun {

namespace {

void complain(const std::string& message) { std::fprintf(stderr, "tavo-run: %s\n", message.c_str()); }

bool exists(const std::string& path)
{
    // True for a directory too, and false for whatever stat cannot reach, not only for a missing
    // file.
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A source's name in parts: "lessons/GUESS.TVS" is folder "lessons", stem
// "GUESS" and extension ".TVS"; the extension is "" when there is none.
struct SourceName {
    std::string folder, stem, extension;
};

SourceName split(const std::string& path)
{
    SourceName name;
    const std::size_t slash = path.rfind('/');
    std::string base = path;
    if (slash != std::string::npos) {
        // For "/GUESS.TVS" the part before the slash is empty, which would read as the current
        // folder, so the root is named outright.
        name.folder = slash == 0 ? "/" : path.substr(0, slash);
        base = path.substr(slash + 1);
    }
    const std::size_t dot = base.rfind('.');
    // A dot in first place starts a name, not an extension: ".TVS" is all stem. Dots in the folder
    // do not count, as only `base` is searched.
    if (dot != std::string::npos && dot > 0) {
        name.extension = base.substr(dot);
        base.erase(dot);
    }
    name.stem = base;
    return name;
}

bool is_tvs(const std::string& extension)
{
    std::string upper = extension;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper == ".TVS";
}

// The compiler's own fatal message for a source that cannot be read (the
// library compiles bytes; reading the file is the caller's part).
tavo::Message fatal(msg::Id id)
{
    tavo::Message m;
    m.severity = tavo::Severity::Fatal;
    m.code = "F" + std::to_string(msg::table[id].number);
    m.text = msg::table[id].text;
    return m;
}

bool write_file(const std::string& path, const std::string& bytes, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first in the condition so that the file is closed even after a short write; it
    // also reports buffered bytes that could not be written out.
    if (std::fclose(file) != 0 || !written) {
        error = "cannot write '" + path + "': " + std::strerror(errno);
        return false;
    }
    return true;
}

bool write_file(const std::string& path, const std::string& bytes)
{
    std::string error;
    if (!write_file(path, bytes, error)) {
        complain(error);
        return false;
    }
    return true;
}

// --build: the files `tavo NAME` writes, then `nasm -f bin NAME.NAS -o NAME.COM`.
int build_beside(const std::string& source, const SourceName& name, const tavo::Compilation& c)
{
    // For a plain "GUESS.TVS" the assembler gets the folder ".", while `base` stays "GUESS", so
    // messages show the name without "./" before it.
    const std::string folder = name.folder.empty() ? "." : name.folder;
    const std::string base = name.folder.empty() ? name.stem : folder + "/" + name.stem;
    // A file to write that is the source under another name (a link) would
    // overwrite it: as tavo does, nothing is written then.
    for (const char* extension : {".ERR", ".NAS", ".COM"}) {
        // With an error_code, equivalent gives false instead of throwing when the target does not
        // exist yet, as in a first build.
        std::error_code unused;
        if (std::filesystem::equivalent(source, base + extension, unused)) {
            complain("'" + base + extension + "' is the same file as the source '" + source + "': not built");
            return kExitNotCompiled;
        }
    }
    // Written before the status is looked at, so a source with errors still leaves its .ERR file.
    if (!write_file(base + ".ERR", c.err) || !write_file(base + ".NAS", c.nas))
        return kExitNotCompiled;
    if (c.status != 0)
        return kExitNotCompiled;
    std::string error;
    if (!assemble(folder, name.stem + ".NAS", name.stem + ".COM", error)) {
        complain(error);
        return kExitNotCompiled;
    }
    return 0;
}

// A run: the program assembled in a scratch folder, which is gone before the
// program starts; with `listing`, nasm's listing is read from there too.
int assemble_image(const SourceName& name, const tavo::Compilation& c, std::vector<uint8_t>& image,
                   std::string* listing)
{
    // Its destructor removes the folder on each return below; by then assemble_in has copied the
    // image and the listing into memory.
    ScratchFolder scratch;
    std::string error;
    if (!scratch.create(error)) {
        complain(error);
        return kExitNotCompiled;
    }
    // Named to the folder, so that a signal removes them too.
    for (const char* extension : {".NAS", ".COM", ".LST"})
        if (listing != nullptr || std::string(extension) != ".LST")
            scratch.file(name.stem + extension);
    // The files carry the source's own stem, even if compile_for_run had to compile under PROG.
    if (!assemble_in(scratch.path(), name.stem, c, image, listing, error)) {
        complain(error);
        return kExitNotCompiled;
    }
    return kRunImage;
}

// Lone LFs taken as line ends; with `mapped`, the operators' places that a
// runtime error's caret needs.
tavo::Options run_options(bool mapped)
{
    tavo::Options options;
    options.convert_lone_lf = true;
    options.operator_places = mapped;
    return options;
}

// The compiler refuses a name before it reads anything (a name too long for
// it): its console says why.
std::string refusal(const tavo::Compilation& c)
{
    // The last line that is neither empty nor indented by three spaces wins: "A\r\n   B\r\nC\r\n"
    // gives "C". The empty piece between CR and LF is skipped, and a console without such a line
    // gives "".
    std::string reason;
    std::size_t start = 0;
    while (start < c.console.size()) {
        std::size_t end = c.console.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = c.console.size();
        if (end > start && c.console.compare(start, 3, "   ") != 0)
            reason = c.console.substr(start, end - start);
        start = end + 1;
    }
    return reason;
}

} // namespace

bool read_source(const std::string& path, std::string& bytes, tavo::Message& failure, uint64_t limit)
{
    // A file over the limit gets the same message as one that opens but cannot be read.
    switch (read_file_bytes(path, limit, bytes)) {
    case FileRead::kRead: return true;
    case FileRead::kCannotOpen: failure = fatal(msg::CANNOT_OPEN_SOURCE); return false;
    case FileRead::kCannotRead:
    case FileRead::kTooLarge: failure = fatal(msg::SOURCE_NOT_ACCESSIBLE); return false;
    }
    return false;
}

tavo::Compilation compile_for_run(std::string_view source, std::string& stem, bool mapped)
{
    // tavo refuses a name too long for its files; a run writes none, so it
    // compiles the same bytes under a short name instead.
    tavo::Compilation c = tavo::compile(source, stem, run_options(mapped));
    if (!c.files_written) {
        // The caller's `stem` changes too, so that what follows, such as tavo::present, uses the
        // name that was really compiled.
        stem = "PROG";
        c = tavo::compile(source, stem, run_options(mapped));
    }
    return c;
}

bool assemble_in(const std::string& folder, const std::string& stem, const tavo::Compilation& c,
                 std::vector<uint8_t>& image, std::string* listing, std::string& error)
{
    const std::string lst = listing != nullptr ? stem + ".LST" : "";
    // Each step needs the file that the one before it made. The first failure ends the chain, with
    // `error` as that step set it.
    if (!write_file(folder + "/" + stem + ".NAS", c.nas, error) ||
        !assemble(folder, stem + ".NAS", stem + ".COM", error, lst) ||
        !read_com_image(folder + "/" + stem + ".COM", image, error))
        return false;
    // read_source serves here only to fetch bytes; its message speaks of a source file, so it is
    // dropped for one about the listing.
    tavo::Message unread;
    if (listing != nullptr && !read_source(folder + "/" + lst, *listing, unread)) {
        error = "cannot read nasm's listing of the program";
        return false;
    }
    return true;
}

bool parse_source_option(const std::string& name, bool has_value, const std::string& value, SourceOptions& options,
                         std::string& error)
{
    // Of --build and --check the one given last holds. With a value, as in "--build=x", the option
    // is not taken and the function returns false.
    if ((name == "--build" || name == "--check") && !has_value) {
        options.action = name == "--build" ? SourceAction::kBuild : SourceAction::kCheck;
        return true;
    }
    if (name == "--all-messages" && !has_value) {
        options.messages.all_messages = true;
        return true;
    }
    if (name != "--color")
        return false;
    // A bare --color means always, but "--color=" has an empty value and is an error. The result
    // is true even then: the option was recognised, and the caller has to look at `error` as well.
    if (!has_value || value == "always")
        options.colour = Colour::kAlways;
    else if (value == "never")
        options.colour = Colour::kNever;
    else if (value == "auto")
        options.colour = Colour::kAuto;
    else
        error = "--color takes never, always or auto, e.g. --color=never";
    return true;
}

bool parse_warning_option(const std::string& arg, SourceOptions& options, std::string& error)
{
    // "-W" alone is not taken, since no name follows it.
    if (arg.size() < 3 || arg.compare(0, 2, "-W") != 0)
        return false;
    // "-Wno-NAME" loses five characters and "-WNAME" two; both leave NAME.
    const bool off = arg.compare(0, 5, "-Wno-") == 0;
    const std::string name = arg.substr(off ? 5 : 2);
    if (tavo::warning_named(name) == nullptr) {
        std::string names;
        for (const tavo::WarningKind& kind : tavo::warning_kinds())
            names += std::string(names.empty() ? "" : ", ") + kind.name;
        error = "unknown warning '" + name + "' in '" + arg + "': the warnings are " + names;
    } else if (off) {
        options.messages.warnings_off.insert(name);
    } else {
        // Erasing a name that is not in the set does nothing, so -WNAME is allowed without an
        // earlier -Wno-NAME; of the two, the later one holds.
        options.messages.warnings_off.erase(name);
    }
    return true;
}

std::string source_path(const std::string& program)
{
    if (!split(program).extension.empty())
        return program;
    // The lower-case name is taken only when it alone exists. With both files or neither, the
    // result is NAME.TVS.
    if (!exists(program + ".TVS") && exists(program + ".tvs"))
        return program + ".tvs";
    return program + ".TVS";
}

bool names_source(const std::string& program)
{
    const std::string extension = split(program).extension;
    if (!extension.empty())
        return is_tvs(extension);
    // The last test makes a name with no file at all a source, so that it ends in the message
    // about a source that cannot be opened.
    return exists(program + ".TVS") || exists(program + ".tvs") || !exists(program);
}

int prepare_source(const std::string& program, const SourceOptions& options, std::vector<uint8_t>& image,
                   CompiledSource* compiled, bool mapped)
{
    const std::string path = source_path(program);
    const SourceName name = split(path);
    std::string source;
    tavo::Message failure;
    if (!read_source(path, source, failure)) {
        // No source text was read, so the printer gets an empty one.
        std::fputs(DiagnosticPrinter(path, "", use_colour(options.colour)).message(failure).c_str(), stderr);
        return kExitNotCompiled;
    }

    std::string stem = name.stem;
    // A build writes files under the source's own name, so a refusal of that name must stand; the
    // other actions may fall back to PROG.
    tavo::Compilation c = options.action == SourceAction::kBuild ? tavo::compile(source, stem, run_options(mapped))
                                                                 : compile_for_run(source, stem, mapped);
    if (!c.files_written) {
        complain("cannot compile '" + path + "': " + refusal(c));
        return kExitNotCompiled;
    }
    // Shown ahead of the switch, so warnings appear for each action, also when the compilation
    // succeeded.
    const tavo::Presentation shown = tavo::present(source, stem, c, options.messages);
    std::fputs(DiagnosticPrinter(path, source, use_colour(options.colour))
                   .messages(shown, c, options.messages.all_messages)
                   .c_str(),
               stderr);

    switch (options.action) {
    // The verdict is tavo's on the file as it stands: LF line ends fail.
    case SourceAction::kCheck: return tavo::compiles_as_it_stands(source, stem, c) ? 0 : kExitNotCompiled;
    case SourceAction::kBuild: return build_beside(path, name, c);
    case SourceAction::kRun: break;
    }
    if (c.status != 0)
        return kExitNotCompiled;
    // The listing is asked for only when there is somewhere to keep it and the caller wants a map.
    const int status = assemble_image(name, c, image, compiled != nullptr && mapped ? &compiled->listing : nullptr);
    // Filled in whether or not the assembly succeeded, so the caller must go by the status. The
    // moves come last because assemble_image still reads `c`.
    if (compiled != nullptr) {
        compiled->path = path;
        compiled->source = std::move(source);
        compiled->compilation = std::move(c);
    }
    return status;
}

bool map_afterwards(CompiledSource& compiled, const std::vector<uint8_t>& image)
{
    std::string stem = "PROG";
    tavo::Compilation c = compile_for_run(compiled.source, stem, true);
    std::vector<uint8_t> again;
    // The NAS texts are compared first, which spares a run of nasm when they differ. The images
    // must match too, or the listing's offsets would not fit the program that ran. The new listing
    // goes straight into `compiled`, so it may be used only when this returns true.
    if (c.nas != compiled.compilation.nas ||
        assemble_image(SourceName{"", "PROG", ""}, c, again, &compiled.listing) != kRunImage || again != image)
        return false;
    // Only the operators' places are taken over; the NAS text is already known to be equal.
    compiled.compilation.operators = std::move(c.operators);
    return true;
}

} // namespace tavorun
