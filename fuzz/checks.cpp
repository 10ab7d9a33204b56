// The properties, for any source at all, besides the sanitizers' own checks:
//   - both written files are DOS text made only of generated lines: every
//     CR is followed by LF, every LF follows a CR, no byte 0 or 26, so no
//     source text can break a line or inject one;
//   - the error file counts exactly the messages the stream counted, at most
//     25, with line numbers that never decrease and never pass the last line;
//   - a compilation that was not aborted wrote the whole file, up to "END",
//     unless its program passed the .COM size limit, where the file stops;
//   - an abort comes from the 25th error, a fatal message or the nesting limit;
//   - a successful compilation fits a .COM image and left no message;
//   - blanks before the program change nothing: the same source behind
//     65536 - k spaces, so that the scanner's 64 KiB read buffer ends at
//     its k-th byte, gives the same files byte for byte;
//   - the front ends' presentation of the messages shows an error exactly
//     when the compiler reports one, the compiler's first message first,
//     with every place inside the text and every fix-it's edits in order.
// The files live in memory (memfd), so a check touches no disk.

#include "checks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "in_process.h"
#include "library/compiler.h"
#include "library/presentation.h"
#include "library/source_text.h"
#include "parser/asm_writer.h"

namespace {

struct TMemFile {
    int fd = -1;
    char path[32] = "";

    void create(const char* name)
    {
        fd = memfd_create(name, 0);
        if (fd < 0) {
            std::perror("memfd_create");
            std::exit(2);
        }
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    }
    void write(const std::uint8_t* data, std::size_t size) const
    {
        if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
            std::perror("memfd write");
            std::exit(2);
        }
    }
    std::string read() const
    {
        std::string text;
        char chunk[1 << 16];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fd, chunk, sizeof chunk, at);
            if (n <= 0)
                return text;
            text.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
    }
};

TMemFile source, output, errors;

std::string failure(const char* what, const std::string& text)
{
    return std::string(what) + "\n--- file ---\n" + text.substr(0, 2000) + "\n---\n";
}

bool is_dos_text(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (ch == 0 || ch == 26)
            return false;
        if (ch == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            return false;
        if (ch == '\n' && (i == 0 || text[i - 1] != '\r'))
            return false;
    }
    return true;
}

bool ends_with(const std::string& text, const char* end)
{
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string check_error_file(const std::string& err, const TCompilation& r, long last_line)
{
    if (err.rfind("Compiling ....\r\n", 0) != 0)
        return failure("error file does not start with the note", err);
    int messages = 0;
    long previous = 1;
    std::string last;
    for (std::size_t at = 0; at < err.size();) {
        const std::size_t end = err.find("\r\n", at);
        if (end == std::string::npos)
            return failure("error file ends inside a line", err);
        const std::string line = err.substr(at, end - at);
        at = end + 2;
        if (line.rfind("Fatal(F", 0) == 0) {
            ++messages;
            last = line;
        } else if (line.rfind("Error(E", 0) == 0) {
            ++messages;
            last = line;
            const std::size_t name = line.find(") FUZZ.TVS ");
            if (name == std::string::npos)
                return failure("error line without the source name", err);
            const long number = std::strtol(line.c_str() + name + 11, nullptr, 10);
            if (number < previous || number > last_line)
                return failure("line number out of order or beyond the source", err);
            previous = number;
        }
    }
    if (messages != r.errors || messages > 25)
        return failure("error lines do not match the count", err);
    if (r.aborted && messages != 25 && last.rfind("Fatal(F", 0) != 0 && last.rfind("Error(E150)", 0) != 0)
        return failure("aborted without a reason", err);
    if (r.compiled && err != "Compiling ....\r\n\r\nSuccessful compiled!!!\r\n\r\n")
        return failure("success with messages", err);
    return "";
}

} // namespace

void checks_setup()
{
    source.create("FUZZ.TVS");
    output.create("FUZZ.NAS");
    errors.create("FUZZ.ERR");
}

namespace {

// The scanner reads the source in pieces of this size.
constexpr std::size_t READ_BUFFER = 1 << 16;

// Spreads the choices below evenly over the inputs, the same for the same input.
std::uint32_t input_hash(const std::uint8_t* data, std::size_t size)
{
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 16777619u;
    return h;
}

std::string check_padded(const std::uint8_t* data, std::size_t size, std::size_t k, const TCompilation& plain,
                         const std::string& nas, const std::string& err)
{
    std::string padded(READ_BUFFER - k, ' ');
    padded.append(reinterpret_cast<const char*>(data), size);
    source.write(reinterpret_cast<const std::uint8_t*>(padded.data()), padded.size());
    const TCompilation r = compile_in_process(source.path, output.path, errors.path, "FUZZ.TVS");
    const std::string at = " when the read buffer ends at byte " + std::to_string(k);
    if (r.compiled != plain.compiled || r.aborted != plain.aborted || r.errors != plain.errors)
        return failure(("another result" + at).c_str(), errors.read());
    if (errors.read() != err)
        return failure(("another error file" + at).c_str(), errors.read());
    if (output.read() != nas)
        return failure(("another output file" + at).c_str(), output.read());
    return "";
}

bool before(tavo::Position a, tavo::Position b) { return a.line < b.line || (a.line == b.line && a.column < b.column); }

// The presentation costs several compilations: only sources of up to 64 KiB.
std::string check_presentation(const std::uint8_t* data, std::size_t size)
{
    if (size > READ_BUFFER)
        return "";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tavo::Options options;
    options.convert_lone_lf = true;
    const tavo::Compilation c = tavo::compile(bytes, "FUZZ", options);
    const tavo::Presentation p = tavo::present(bytes, "FUZZ", c);
    const tavo::SourceText text(bytes);
    const std::string shown(bytes);
    bool first_error = true;
    for (const tavo::Message& m : p.messages) {
        if (m.severity != tavo::Severity::Warning && first_error) {
            if (c.diagnostics.empty() || m.code != c.diagnostics.front().code())
                return failure("the first error shown is not the compiler's first message", shown);
            first_error = false;
        }
        if (m.start.line > text.line_count() || before(m.end, m.start))
            return failure(("a message's place lies outside the text: " + m.code).c_str(), shown);
        for (const tavo::Fix& fix : m.fixes)
            for (std::size_t i = 0; i < fix.edits.size(); ++i)
                if (before(fix.edits[i].end, fix.edits[i].start) ||
                    (i > 0 && before(fix.edits[i].start, fix.edits[i - 1].end)) ||
                    fix.edits[i].end.line > text.line_count())
                    return failure(("a fix-it's edits overlap or leave the text: " + fix.title).c_str(), shown);
    }
    if (first_error != c.diagnostics.empty())
        return failure("errors shown without a compiler message, or none for one", shown);
    return "";
}

} // namespace

std::string check_source(const std::uint8_t* data, std::size_t size, unsigned padded_share)
{
    source.write(data, size);
    const TCompilation r = compile_in_process(source.path, output.path, errors.path, "FUZZ.TVS");

    long last_line = 1;
    for (std::size_t i = 0; i < size; ++i)
        last_line += data[i] == '\r';
    const std::string nas = output.read();
    const std::string err = errors.read();
    if (!is_dos_text(nas))
        return failure("output is not DOS text of generated lines", nas);
    if (!is_dos_text(err))
        return failure("error file is not DOS text", err);
    const std::string bad = check_error_file(err, r, last_line);
    if (!bad.empty())
        return bad;
    if (!r.aborted && r.image_bytes <= MAX_COM_IMAGE && !ends_with(nas, "\r\n\r\nEND\r\n"))
        return failure("output file not finished", nas);
    if (r.compiled && r.image_bytes > MAX_COM_IMAGE)
        return failure("a program too large for a .COM file passed", nas);
    const std::string presented = check_presentation(data, size);
    if (!presented.empty())
        return presented;
    // Scanning the padding costs more than the compilation itself, so only
    // one input in padded_share is compiled padded as well.
    const std::uint32_t h = input_hash(data, size);
    if (size > 0 && size < READ_BUFFER && padded_share > 0 && (h >> 16) % padded_share == 0)
        return check_padded(data, size, 1 + h % size, r, nas, err);
    return "";
}
