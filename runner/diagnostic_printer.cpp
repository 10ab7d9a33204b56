#include "diagnostic_printer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

#include "library/hints.h"

namespace tavorun {

namespace {

// GCC's default colours (GCC_COLORS): error, warning, note, caret, locus
// and quote, fix-it insertions and deletions.
const char kErrorColour[] = "01;31";
const char kWarningColour[] = "01;35";
const char kNoteColour[] = "01;36";
const char kCaretColour[] = "01;32";
const char kBold[] = "01";
const char kInsertColour[] = "32";
const char kDeleteColour[] = "31";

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

std::string DiagnosticPrinter::locus(tavo::Position at) const
{
    std::string place = file_;
    if (at.line > 0) {
        place += ":" + std::to_string(at.line);
        if (at.column > 0)
            place += ":" + std::to_string(at.column);
    }
    return paint(place + ":", kBold);
}

namespace {

// Where the bytes of one source line are shown: the part of a long line
// around the column, and the display column of every byte in it.
struct Excerpt {
    std::string text;       // as shown, with "..." where it is cut
    std::size_t from = 0;   // the first byte of the line shown
    std::size_t length = 0; // bytes of the line shown
    std::size_t lead = 0;   // display columns before the first byte ("...")
    ShownLine shown;

    // The display column of byte `at` of the line; past the shown part, one
    // column per byte.
    std::size_t column(std::size_t at) const
    {
        const std::size_t in_part = at < from ? 0 : at - from;
        return lead + (in_part < shown.column_of.size() ? shown.column_of[in_part]
                                                        : shown.column_of.back() + (in_part - length));
    }
};

Excerpt excerpt_of(std::string_view line, std::size_t at)
{
    Excerpt e;
    // A very long line (a generated program, a file of one line) is shown
    // around the column only, cut off with "...".
    std::string_view part = line;
    if (line.size() > kLongLine) {
        e.from = std::min(at, line.size()) > kContext ? std::min(at, line.size()) - kContext : 0;
        part = line.substr(e.from, kLongLine);
    }
    e.length = part.size();
    const std::string front = e.from > 0 ? "..." : "";
    const std::string back = e.from + part.size() < line.size() ? "..." : "";
    e.lead = front.size();
    e.shown = show_line(part);
    e.text = front + e.shown.text + back;
    return e;
}

} // namespace

std::string DiagnosticPrinter::excerpt(const tavo::Message& m) const
{
    std::string_view text;
    if (m.start.column < 1 || !tavo::find_source_line(source_, m.start.line, text) || text.empty())
        return "";
    const std::size_t at = static_cast<std::size_t>(m.start.column - 1);
    const Excerpt e = excerpt_of(text, at);
    // The caret, and tildes under the rest of what the message marks on its line.
    const std::size_t caret = e.column(at);
    std::size_t marked_end = caret + 1;
    if (m.end.line == m.start.line && m.end.column > m.start.column + 1)
        marked_end = std::max(marked_end, e.column(static_cast<std::size_t>(m.end.column - 1)));
    std::string out = e.text + "\n" + std::string(caret, ' ') +
                      paint("^" + std::string(marked_end - caret - 1, '~'), kCaretColour) + "\n";

    // The fix-it line of the preferred fix: its edits on this line, the new
    // text where it goes, dashes under what is only taken away.
    for (const tavo::Fix& fix : m.fixes) {
        if (!fix.preferred || fix.line_ends_to_crlf)
            continue;
        std::string painted;
        std::size_t shown_to = 0;
        for (const tavo::Edit& edit : fix.edits) {
            if (edit.start.line != m.start.line || edit.end.line != m.start.line)
                continue;
            const std::size_t begin = e.column(static_cast<std::size_t>(edit.start.column - 1));
            const std::size_t end = e.column(static_cast<std::size_t>(edit.end.column - 1));
            if (begin < shown_to)
                continue;
            const bool deletion = edit.text.empty();
            const std::string piece = deletion ? std::string(std::max<std::size_t>(end - begin, 1), '-') : edit.text;
            painted += std::string(begin - shown_to, ' ') + paint(piece, deletion ? kDeleteColour : kInsertColour);
            shown_to = begin + piece.size();
        }
        if (shown_to > 0)
            out += painted + "\n";
        break;
    }
    return out;
}

std::string DiagnosticPrinter::runtime_error(long line, long column, std::string_view text) const
{
    tavo::Message place;
    place.start = place.end = {line, column};
    return locus(place.start) + " " + paint("runtime error:", kErrorColour) + " " + std::string(text) + "\n" +
           excerpt(place);
}

std::string DiagnosticPrinter::note(tavo::Position at, std::string_view text) const
{
    return locus(at) + " " + paint("note:", kNoteColour) + " " + std::string(text) + "\n";
}

std::string DiagnosticPrinter::message(const tavo::Message& m, bool with_note) const
{
    std::string text = m.text;
    if (!m.name.empty())
        text += ": " + paint("'" + m.name + "'", kBold);
    const char* kind = m.severity == tavo::Severity::Fatal     ? "fatal error:"
                       : m.severity == tavo::Severity::Warning ? "warning:"
                                                               : "error:";
    std::string out = locus(m.start) + " " +
                      paint(kind, m.severity == tavo::Severity::Warning ? kWarningColour : kErrorColour) + " " + text +
                      " [" + m.code + "]\n" + excerpt(m);
    if (with_note && !m.note.empty())
        out += note(m.start, m.note);
    if (m.folded > 0)
        out += note(m.start, m.folded == 1 ? "1 further message follows from this one"
                                           : std::to_string(m.folded) + " further messages follow from this one");
    return out;
}

std::string DiagnosticPrinter::messages(const tavo::Presentation& shown, const tavo::Compilation& compilation,
                                        bool all_shown) const
{
    // A note that several messages share (two `:=` in a program) is shown
    // with the first of them only.
    std::string out;
    std::set<std::string> noted;
    std::size_t mistakes = 0;
    for (const tavo::Message& m : shown.messages) {
        out += message(m, noted.insert(m.note).second);
        mistakes += m.severity != tavo::Severity::Warning;
    }
    if (shown.stopped)
        out += note({}, "the check stops after these " + std::to_string(mistakes) +
                            " mistakes; correct them and check again");
    std::size_t errors = 0;
    for (const tavo::Diagnostic& d : compilation.diagnostics)
        errors += d.kind == tavo::DiagnosticKind::Error;
    if (all_shown && compilation.aborted && errors >= kErrorLimit)
        out += note({}, "the compiler stops at the 25th error; correct the first ones and compile again");
    return out;
}

} // namespace tavorun
