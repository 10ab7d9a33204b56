/*
 * Turns raw bytes into text for a terminal, a web page or a data format. Names and messages go
 * through shown_utf8, which keeps what utf8_length accepts and escapes the rest; valid_utf8 asks
 * the same function, so both agree on what UTF-8 is. The markup, JSON and CSV escapers work byte
 * by byte and pass bytes from 80h up unchanged, so their output is valid UTF-8 only if their input
 * was.
 */
#include "shown_text.h"

namespace tavotest {

namespace {

const char kHex[] = "0123456789abcdef";

// The parameter is unsigned because a negative char would index before kHex. C3h gives \xc3: 12
// picks 'c', 3 picks '3'.
void append_hex(std::string& out, unsigned char c)
{
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// The length of the UTF-8 sequence at text[i], or 0 where none starts.
size_t utf8_length(std::string_view text, size_t i)
{
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    // 80h to BFh only continue a sequence, C0h and C1h could only start overlong forms, and F5h
    // and up would pass 10FFFFh: all of them give 0.
    const size_t n = c < 0x80                ? 1
                     : c >= 0xC2 && c < 0xE0 ? 2
                     : c >= 0xE0 && c < 0xF0 ? 3
                     : c >= 0xF0 && c < 0xF5 ? 4
                                             : 0;
    // Checked before the following bytes are read, so a sequence cut off by the end of the text
    // counts as none.
    if (n == 0 || i + n > text.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    // No overlong forms, surrogates or code points above 10FFFFh.
    if ((c == 0xE0 && byte(i + 1) < 0xA0) || (c == 0xED && byte(i + 1) >= 0xA0) || (c == 0xF0 && byte(i + 1) < 0x90) ||
        (c == 0xF4 && byte(i + 1) >= 0x90))
        return 0;
    return n;
}

} // namespace

std::string shown_bytes(std::string_view bytes)
{
    std::string out = "\"";
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        default:
            // UTF-8 is not recognised here: an e with an acute accent shows as \xc3\xa9, so two
            // encodings of one letter look different.
            if (c < 0x20 || c > 0x7E)
                append_hex(out, c);
            else
                out += ch;
        }
    }
    return out + "\"";
}

// UTF-8 text kept, every other byte escaped; line feeds kept with `lines`.
static std::string shown_utf8(std::string_view bytes, bool lines)
{
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const size_t n = utf8_length(bytes, i);
        if (n == 0 || (c < 0x20 && !(lines && c == '\n')) || c == 0x7F) {
            // Only one byte is skipped, so a valid sequence right after a stray byte is still
            // found.
            append_hex(out, c);
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string shown_name(std::string_view bytes) { return shown_utf8(bytes, false); }

bool valid_utf8(std::string_view bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const size_t n = utf8_length(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string shown_lines(std::string_view bytes) { return shown_utf8(bytes, true); }

size_t text_width(std::string_view text)
{
    size_t width = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++width;
    return width;
}

std::string padded(std::string_view text, size_t width)
{
    std::string out(text);
    const size_t shown = text_width(text);
    // A text wider than the column is kept whole, never cut.
    if (shown < width)
        out.append(width - shown, ' ');
    return out;
}

std::string markup_escaped(std::string_view text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        // One pass over the input, so the '&' of an entity just added is not escaped again.
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string json_string(std::string_view text)
{
    std::string out = "\"";
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

} // namespace tavotest
