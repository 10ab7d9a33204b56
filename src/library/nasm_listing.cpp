#include "library/nasm_listing.h"

namespace tavo {

namespace {

// Columns after the end of the line number (which is right-aligned in six
// places and pushes the rest on when it is wider).
constexpr std::size_t kOffsetColumn = 1; // 8 hex digits, or blanks
constexpr std::size_t kOffsetWidth = 8;
constexpr std::size_t kMarkColumn = 30; // "<1>" on a macro's lines
constexpr std::size_t kMarkWidth = 4;
constexpr std::size_t kTextColumn = 34;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string_view field(std::string_view line, std::size_t at, std::size_t width)
{
    return at < line.size() ? line.substr(at, width) : std::string_view{};
}

bool blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

bool read_offset(std::string_view text, std::uint32_t& offset)
{
    if (text.size() != kOffsetWidth)
        return false;
    offset = 0;
    for (char c : text) {
        const int v = hex_value(c);
        if (v < 0)
            return false;
        offset = offset << 4 | static_cast<std::uint32_t>(v);
    }
    return true;
}

// One line of the listing, or false for a line that is not one of the NAS
// text's (a message, a blank line, anything else).
bool read_line(std::string_view line, long last_nas_line, ListingLine& out)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos || !is_digit(line[i]))
        return false;
    long number = 0;
    for (; i < line.size() && is_digit(line[i]); ++i) {
        if (number > 100000000)
            return false;
        number = number * 10 + (line[i] - '0');
    }
    if (i < line.size() && line[i] != ' ')
        return false;
    const std::size_t end = i;

    const std::string_view offset = field(line, end + kOffsetColumn, kOffsetWidth);
    out.has_bytes = read_offset(offset, out.offset);
    if (!out.has_bytes && !blank(field(line, end, kTextColumn)))
        return false; // a message: "******** warning: ..."
    const bool in_macro = field(line, end + kMarkColumn, kMarkWidth).find('<') != std::string_view::npos;
    if (in_macro) {
        if (last_nas_line == 0)
            return false;
        out.nas_line = last_nas_line;
        out.text = {};
    } else {
        out.nas_line = number;
        out.text = field(line, end + kTextColumn, std::string_view::npos);
    }
    return !in_macro || out.has_bytes;
}

} // namespace

std::vector<ListingLine> read_listing(std::string_view listing)
{
    std::vector<ListingLine> lines;
    long last_nas_line = 0;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos)
            end = listing.size();
        ListingLine line;
        if (read_line(listing.substr(start, end - start), last_nas_line, line)) {
            lines.push_back(line);
            last_nas_line = line.nas_line;
        }
        start = end + 1;
    }
    return lines;
}

} // namespace tavo
