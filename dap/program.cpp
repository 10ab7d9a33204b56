/*
 * Turns a path into a DebugProgram the session can run. load_program makes the path absolute and
 * chooses by extension: a .TVS source is compiled, assembled and mapped in compile_source, and a
 * file with another extension is read as an image in load_image. For an image, the source beside
 * it is tried first and the NAS text second, and either counts only when it assembles to the same
 * bytes. Both ways reach the assembler through assemble, which admits one thread at a time. The
 * outcome is a Loaded value, with the reason for a failure in error.
 */
#include "program.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "library/hints.h"
#include "library/presentation.h"
#include "library/source_text.h"
#include "machine/image.h"
#include "runner/diagnostic_printer.h"
#include "runner/scratch_folder.h"

namespace tavodap {

namespace {

// 16u << 20 is 16777216 bytes. The test against it is a plain greater-than, so a file of exactly
// that size still loads.
constexpr std::size_t kMaxSourceBytes = 16u << 20;

// One assembly at a time: the scratch folder's signal handlers know one
// folder only, and sessions of a --port server load at the same time.
std::mutex assembly_mutex;

bool assemble(const tavo::Compilation& c, std::vector<uint8_t>& image, std::string* listing, std::string& error)
{
    // Declared before the scratch folder and so released after it: the folder is gone before the
    // next thread can make one of its own.
    std::lock_guard<std::mutex> lock(assembly_mutex);
    tavorun::ScratchFolder scratch;
    if (!scratch.create(error))
        return false;
    // Named to the folder, so that a signal removes them too.
    for (const char* file : {"PROG.NAS", "PROG.COM", "PROG.LST"})
        scratch.file(file);
    // The stem must match the three names given to the folder above, whatever the source itself is
    // called.
    return tavorun::assemble_in(scratch.path(), "PROG", c, image, listing, error);
}

// The extension is passed in upper case with its dot, since only the path's side is folded:
// "fib.tvs" matches ".TVS", but asking for ".tvs" would match no file.
bool has_extension(const std::string& path, const char* extension)
{
    const std::string ext = std::filesystem::path(path).extension().string();
    if (ext.size() != std::strlen(extension))
        return false;
    for (std::size_t i = 0; i < ext.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(ext[i])) != extension[i])
            return false;
    return true;
}

} // namespace

// The result is taken from error alone, so error must be empty on entry: a text left from an
// earlier call would turn a good read into a failure. On a failure while reading, bytes keeps what
// was read so far.
bool read_regular_file(const std::string& path, std::string& bytes, std::string& error)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = "'" + path + "' is not a regular file";
        return false;
    }
    // O_NONBLOCK keeps the open from waiting for a writer, should the path have become a FIFO
    // since the stat above.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n < 0)
                error = "cannot read '" + path + "': " + std::strerror(errno);
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The size is measured on what was read, not taken from st_size, so a file that grows
        // meanwhile is caught too. At most one buffer of 64 KiB is held beyond the limit.
        if (bytes.size() > kMaxSourceBytes) {
            error = "'" + path + "' is larger than 16 MiB";
            break;
        }
    }
    close(fd);
    return error.empty();
}

namespace {

// The NAS text's lines, counted as nasm's listing counts them.
std::vector<std::string> split_lines(std::string_view text)
{
    const tavo::SourceText lines(text);
    std::vector<std::string> split;
    // Lines count from 1 and the vector from 0, so line n lands at index n - 1, where nas_text
    // looks for it.
    for (long n = 1; n <= lines.line_count(); ++n)
        split.emplace_back(lines.line(n));
    return split;
}

// The name after PROGRAM, as written.
std::string program_name(const tavorun::CompiledSource& compiled)
{
    const std::vector<tavo::Token>& tokens = compiled.compilation.tokens;
    std::string_view line;
    // Token 0 is passed over and token 1 must be the name. Columns count from 1: in "PROGRAM FIB;"
    // the name has column 9 and length 3, so its end 9 - 1 + 3 = 11 fits the line's 12 characters
    // and substr(8, 3) gives "FIB". Where this fails, the empty result makes compile_source fall
    // back to the stem.
    if (tokens.size() < 2 || tokens[1].cls != tavo::TokenClass::Name ||
        !tavo::find_source_line(compiled.source, tokens[1].start.line, line) ||
        static_cast<std::size_t>(tokens[1].start.column - 1 + tokens[1].length) > line.size())
        return "";
    return std::string(
        line.substr(static_cast<std::size_t>(tokens[1].start.column - 1), static_cast<std::size_t>(tokens[1].length)));
}

// Compiles the source at `path` as tavo-run does; with `expected`, only a
// compilation to exactly those bytes counts.
Loaded compile_source(const std::string& path, DebugProgram& program, std::string& messages, std::string& error,
                      const std::vector<uint8_t>* expected = nullptr)
{
    // A reference into program, so the source, the compilation and the error count stay there for
    // the caller even when the result is kNotCompiled.
    tavorun::CompiledSource& compiled = program.compiled;
    compiled.path = path;
    if (!read_regular_file(path, compiled.source, error))
        return Loaded::kFailed;
    tavo::Options options;
    options.convert_lone_lf = true;
    options.operator_places = true;
    std::string stem = std::filesystem::path(path).stem().string();
    compiled.compilation = tavo::compile(compiled.source, stem, options);
    // A name too long for tavo's files: a run writes none, so the same
    // bytes are compiled under a short name.
    if (!compiled.compilation.files_written) {
        // The stem itself is changed, so the messages are presented under PROG as well, and a
        // program without a readable name is called PROG.
        stem = "PROG";
        compiled.compilation = tavo::compile(compiled.source, stem, options);
    }
    // The messages as tavo-run shows them: the errors of one round, the
    // warnings.
    const tavo::Presentation shown = tavo::present(compiled.source, stem, compiled.compilation);
    messages = tavorun::DiagnosticPrinter(path, compiled.source, false).messages(shown, compiled.compilation, false);
    program.errors = 0;
    for (const tavo::Message& m : shown.messages)
        program.errors += m.severity != tavo::Severity::Warning;
    if (compiled.compilation.status != 0)
        return Loaded::kNotCompiled;
    std::vector<uint8_t> image;
    if (!assemble(compiled.compilation, image, &compiled.listing, error))
        return Loaded::kFailed;
    // Compared before anything is mapped. load_image passes the .COM's bytes here, so a source
    // edited since that image was built is turned down.
    if (expected != nullptr && image != *expected) {
        error = "the program was not compiled from this source";
        return Loaded::kFailed;
    }
    if (!tavo::map_program(compiled.compilation, compiled.listing, image.size(), program.map, error))
        return Loaded::kFailed;
    // The move comes after map_program, which still needed the image's size. Nothing below can
    // fail, so has_source and has_nas are set only for a complete program.
    program.image = std::move(image);
    program.has_source = program.has_nas = true;
    program.nas_lines = split_lines(compiled.compilation.nas);
    program.name = program_name(compiled);
    if (program.name.empty())
        program.name = stem;
    return Loaded::kReady;
}

// NAME.EXT or NAME.ext beside `path`, whichever exists.
std::string beside(const std::string& path, const std::string& extension)
{
    std::filesystem::path p(path);
    // For FIB.COM and ".TVS" this tries FIB.TVS, then FIB.tvs. A mixed spelling such as FIB.Tvs is
    // not tried.
    for (std::string ext : {extension, [&] {
                                std::string lower = extension;
                                for (char& c : lower)
                                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                                return lower;
                            }()}) {
        std::filesystem::path candidate = p;
        candidate.replace_extension(ext);
        std::error_code unused;
        if (std::filesystem::is_regular_file(candidate, unused))
            return candidate.string();
    }
    return "";
}

// The NAS text beside a .COM image, when it assembles to the image.
bool map_nas_beside(const std::string& path, DebugProgram& program)
{
    const std::string nas_path = beside(path, ".NAS");
    std::string nas, error;
    if (nas_path.empty() || !read_regular_file(nas_path, nas, error))
        return false;
    tavo::Compilation c;
    c.nas = nas;
    std::vector<uint8_t> image;
    std::string listing;
    // The order counts: the bytes are compared once the assembler has succeeded, and the map is
    // built only for a matching image. On a failure has_nas stays false.
    if (!assemble(c, image, &listing, error) || image != program.image ||
        !tavo::map_program(c, listing, image.size(), program.map, error))
        return false;
    program.compiled.compilation.nas = std::move(nas);
    program.nas_lines = split_lines(program.compiled.compilation.nas);
    program.has_nas = true;
    return true;
}

Loaded load_image(const std::string& path, DebugProgram& program, std::string& error)
{
    if (!tavorun::read_com_image(path, program.image, error))
        return Loaded::kFailed;
    program.name = std::filesystem::path(path).stem().string();
    const std::string source = beside(path, ".TVS");
    if (!source.empty()) {
        // Compiled into an object of its own, so a source that does not fit leaves program with
        // its image and name for the attempt with the NAS text.
        DebugProgram from_source;
        std::string unused_messages, unused_error;
        if (compile_source(source, from_source, unused_messages, unused_error, &program.image) == Loaded::kReady) {
            // compile_source does not set path. The launched .COM's path is carried over before
            // the whole object is replaced; the source's path is in compiled.path.
            from_source.path = program.path;
            program = std::move(from_source);
            return Loaded::kReady;
        }
    }
    // The result is not needed: without a fitting NAS text the image is still ready, to be
    // debugged by its bytes.
    map_nas_beside(path, program);
    return Loaded::kReady;
}

} // namespace

std::string DebugProgram::nas_text(long number) const
{
    if (number < 1 || static_cast<std::size_t>(number) > nas_lines.size())
        return "";
    const std::string& line = nas_lines[static_cast<std::size_t>(number - 1)];
    // For "\tret  " first is 1 and the last nonblank is at 3, so 3 - 1 + 1 = 3 characters are
    // kept: "ret". A line of blanks alone has no first and gives "".
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

std::string DebugProgram::nas_name() const { return std::filesystem::path(path).stem().string() + ".NAS"; }

Loaded load_program(const std::string& path, const std::string& folder, DebugProgram& program, std::string& messages,
                    std::string& error)
{
    program = DebugProgram{};
    std::filesystem::path file(path);
    if (file.is_relative() && !folder.empty())
        file = std::filesystem::path(folder) / file;
    std::error_code unused;
    // With the error_code form a failure gives an empty path instead of an exception, and the path
    // as joined is used then. lexically_normal folds ".." by the text alone, without following
    // links.
    const std::filesystem::path absolute = std::filesystem::absolute(file, unused);
    program.path = absolute.empty() ? file.string() : absolute.lexically_normal().string();
    if (has_extension(program.path, ".TVS"))
        return compile_source(program.path, program, messages, error);
    return load_image(program.path, program, error);
}

} // namespace tavodap
