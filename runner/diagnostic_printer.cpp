#include "diagnostic_printer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

#include "diagnostics/messages.h"
#include "library/hints.h"

namespace tavorun {

namespace {

// GCC's default colours (GCC_COLORS): error, note, caret, locus and quote.
const char kErrorColour[] = "01;31";
const char kNoteColour[] = "01;36";
const char kCaretColour[] = "01;32";
const char kBold[] = "01";

constexpr int kTabStop = 8;
constexpr std::size_t kLongLine = 240;  // bytes of a source line shown at most
constexpr std::size_t kContext = 80;    // of them before the column
constexpr std::size_t kErrorLimit = 25; // the compiler stops at the 25th error

// The length of the UTF-8 sequence that starts at text[i], or 0 when none
// does (a byte of another code page, such as a DOS letter with an accent).
std::size_t utf8_length(std::string_view text, std::size_t i)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    std::size_t n = c >= 0xF0 && c < 0xF5 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (n == 0 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    return n;
}

// The source line as it is shown, and for each byte of it the display
// column where it starts (one more entry for the end of the line): tabs
// expanded, control bytes and bytes that are no UTF-8 text shown as <XX>,
// so that nothing in a source can reach the terminal as a control sequence.
struct ShownLine {
    std::string text;
    std::vector<std::size_t> column_of;
};

ShownLine show_line(std::string_view line)
{
    ShownLine shown;
    std::size_t width = 0;
    for (std::size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        shown.column_of.push_back(width);
        if (c == '\t') {
            const std::size_t next = (width / kTabStop + 1) * kTabStop;
            shown.text.append(next - width, ' ');
            width = next;
            ++i;
        } else if (c >= 0x20 && c < 0x7F) {
            shown.text += static_cast<char>(c);
            ++width;
            ++i;
        } else if (std::size_t n = c >= 0x80 ? utf8_length(line, i) : 0; n > 0) {
            shown.text.append(line.substr(i, n));
            ++width;
            for (std::size_t k = 1; k < n; ++k)
                shown.column_of.push_back(width - 1);
            i += n;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            shown.text += std::string{'<', hex[c >> 4], hex[c & 15], '>'};
            width += 4;
            ++i;
        }
    }
    shown.column_of.push_back(width);
    return shown;
}

} // namespace

bool use_colour(Colour colour)
{
    if (colour != Colour::kAuto)
        return colour == Colour::kAlways;
    const char* term = std::getenv("TERM");
    return isatty(2) == 1 && term != nullptr && *term != 0 && std::strcmp(term, "dumb") != 0;
}

DiagnosticPrinter::DiagnosticPrinter(std::string file, std::string_view source, bool colour)
    : file_(std::move(file)), source_(source), colour_(colour)
{
}

std::string DiagnosticPrinter::paint(std::string_view text, const char* colour) const
{
    if (!colour_)
        return std::string(text);
    return std::string("\33[") + colour + "m\33[K" + std::string(text) + "\33[m\33[K";
}

std::string DiagnosticPrinter::locus(long line, long column) const
{
    std::string place = file_;
    if (line > 0) {
        place += ":" + std::to_string(line);
        if (column > 0)
            place += ":" + std::to_string(column);
    }
    return paint(place + ":", kBold);
}

std::string DiagnosticPrinter::excerpt(long line, long column) const
{
    std::string_view text;
    if (column < 1 || !tavo::find_source_line(source_, line, text) || text.empty())
        return "";
    const std::size_t at = static_cast<std::size_t>(column - 1);
    // A very long line (a generated program, a file of one line) is shown
    // around the column only, cut off with "...".
    std::size_t from = 0;
    std::string_view part = text;
    if (text.size() > kLongLine) {
        from = std::min(at, text.size()) > kContext ? std::min(at, text.size()) - kContext : 0;
        part = text.substr(from, kLongLine);
    }
    const std::string front = from > 0 ? "..." : "";
    const std::string back = from + part.size() < text.size() ? "..." : "";
    const ShownLine shown = show_line(part);
    const std::size_t in_part = at - from;
    // Past the end of the line (the end of the file): one column per byte.
    const std::size_t caret =
        front.size() + (in_part < shown.column_of.size() ? shown.column_of[in_part]
                                                         : shown.column_of.back() + (in_part - part.size()));
    return front + shown.text + back + "\n" + std::string(caret, ' ') + paint("^", kCaretColour) + "\n";
}

std::string DiagnosticPrinter::note(long line, long column, std::string_view text) const
{
    return locus(line, column) + " " + paint("note:", kNoteColour) + " " + std::string(text) + "\n";
}

std::string DiagnosticPrinter::diagnostic(const tavo::Diagnostic& d) const
{
    const bool fatal = d.kind == tavo::DiagnosticKind::Fatal;
    std::string text = d.message;
    if (tavo::names_a_symbol(d))
        text += ": " + paint("'" + d.token + "'", kBold);
    return locus(d.line, d.column) + " " + paint(fatal ? "fatal error:" : "error:", kErrorColour) + " " + text + " [" +
           d.code() + "]\n" + excerpt(d.line, d.column);
}

std::string DiagnosticPrinter::runtime_error(long line, long column, std::string_view text) const
{
    return locus(line, column) + " " + paint("runtime error:", kErrorColour) + " " + std::string(text) + "\n" +
           excerpt(line, column);
}

std::string DiagnosticPrinter::compilation(const tavo::Compilation& c) const
{
    std::string out;
    if (c.line_ends_converted)
        out += note(0, 0,
                    "lone line feeds (LF without CR) were taken as line ends; tavo reads DOS text, with CR LF line "
                    "ends: convert the file with 'unix2dos " +
                        file_ +
                        "' (Debian package dos2unix) or let the editor write DOS line ends (Vim: ':set "
                        "fileformat=dos'; VS Code: 'CRLF' in the status bar)");
    // The compiler reads on after a mistake, taking a wrong word for the one
    // it expected, so later messages on the same line mostly follow from the
    // first: a line gets one note, and a note is shown once.
    std::set<std::string> noted;
    std::set<long> noted_lines;
    std::size_t errors = 0;
    for (const tavo::Diagnostic& d : c.diagnostics) {
        out += diagnostic(d);
        if (!d.hint.empty() && noted_lines.count(d.line) == 0 && noted.insert(d.hint).second) {
            out += note(d.line, d.column, d.hint);
            noted_lines.insert(d.line);
        }
        errors += d.kind == tavo::DiagnosticKind::Error;
    }
    if (c.aborted && errors >= kErrorLimit)
        out += note(0, 0, "the compiler stops at the 25th error; correct the first ones and compile again");
    return out;
}

} // namespace tavorun
