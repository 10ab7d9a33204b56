/*
 * Keeps a document's bytes beside a sorted table of line starts, and converts between offsets,
 * editor positions and compiler columns by walking the characters of one line. The constructor
 * builds the table with a full scan and replace() repairs it around an edit, so the line lookups
 * rely on it without looking for line ends again. ColumnCursor keeps its place in a line between
 * calls, so a cursor must not be used across a replace() on its text.
 */
#include "text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tavo::lsp {

std::size_t utf8_length(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF7)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    // The continuation bytes, 0x80 to 0xBF, drop through to 1: a stray one is a character of its
    // own.
    if (lead >= 0xC0)
        return 2;
    return 1;
}

namespace {

// The length of the character at `i`, never past the end of `text`.
std::size_t char_length(std::string_view text, std::size_t i)
{
    return std::min(utf8_length(static_cast<unsigned char>(text[i])), text.size() - i);
}

long units_of_char(std::size_t length, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return static_cast<long>(length);
    // Four UTF-8 bytes hold a code point above U+FFFF, which takes a surrogate pair in UTF-16.
    case Encoding::Utf16: return length == 4 ? 2 : 1;
    case Encoding::Utf32: return 1;
    }
    return 1;
}

} // namespace

long units_of(std::string_view text, Encoding encoding)
{
    long units = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = char_length(text, i);
        units += units_of_char(length, encoding);
        i += length;
    }
    return units;
}

Text::Text(std::string content) : content_(std::move(content))
{
    line_starts_.push_back(0);
    // The end of the text is tested too, so a final line end opens an empty last line: "a\n" has
    // starts 0 and 2.
    for (std::size_t p = 1; p <= content_.size(); ++p)
        if (is_line_start(p))
            line_starts_.push_back(p);
}

bool Text::is_line_start(std::size_t offset) const
{
    if (offset == 0)
        return true;
    char before = content_[offset - 1];
    return before == '\n' || (before == '\r' && (offset == content_.size() || content_[offset] != '\n'));
}

std::string_view Text::line(long index) const
{
    if (index < 0 || index >= line_count())
        return {};
    std::size_t begin = line_starts_[static_cast<std::size_t>(index)];
    std::size_t end = index + 1 < line_count() ? line_starts_[static_cast<std::size_t>(index) + 1] : content_.size();
    std::string_view text(content_.data() + begin, end - begin);
    // The line's end is one CR, one LF or CR LF: any other CR or LF would
    // have ended the line earlier.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::size_t Text::line_start(long index) const
{
    if (index < 0)
        return 0;
    if (index >= line_count())
        return content_.size();
    return line_starts_[static_cast<std::size_t>(index)];
}

void Text::replace(std::size_t begin, std::size_t end, std::string_view text)
{
    begin = std::min(begin, content_.size());
    end = std::min(end, content_.size());
    if (end < begin)
        std::swap(begin, end);
    content_.replace(begin, end - begin, text);

    // Whether an offset starts a line depends only on the byte before it and
    // its own byte, so only the starts around the replaced bytes can change:
    // those before them stay, those after them move by the difference.
    std::size_t low = begin > 0 ? begin - 1 : 0;
    // Example: replacing [1, 2) of "ab\ncd\nef" (starts 0, 3, 6) with "X\n" rescans offsets 0 to 4
    // and finds 0, 3 and 4; the old start 6 lies past high_old = 3 and moves to 6 - 2 + 1 + 2 = 7.
    std::size_t high_new = begin + text.size() + 1;
    std::size_t high_old = end + 1;
    auto keep_end = std::lower_bound(line_starts_.begin(), line_starts_.end(), low);
    auto tail = std::upper_bound(line_starts_.begin(), line_starts_.end(), high_old);
    std::vector<std::size_t> tail_starts;
    tail_starts.reserve(static_cast<std::size_t>(line_starts_.end() - tail));
    for (auto it = tail; it != line_starts_.end(); ++it)
        tail_starts.push_back(*it - end + begin + text.size());
    line_starts_.erase(keep_end, line_starts_.end());
    for (std::size_t p = low; p <= std::min(high_new, content_.size()); ++p)
        if (is_line_start(p))
            line_starts_.push_back(p);
    // Each moved start lies past high_new, so the table stays sorted and without duplicates, as
    // the binary searches need.
    line_starts_.insert(line_starts_.end(), tail_starts.begin(), tail_starts.end());
}

std::size_t Text::offset(TextPosition position, Encoding encoding) const
{
    if (position.line < 0)
        return 0;
    if (position.line >= line_count())
        return content_.size();
    std::string_view text = line(position.line);
    std::size_t i = 0;
    long units = 0;
    while (i < text.size()) {
        std::size_t length = char_length(text, i);
        long next = units + units_of_char(length, encoding);
        // In UTF-16, character 2 of an "a" followed by a four-byte character falls inside the
        // latter: 1 + 2 > 2 stops the walk at byte 1.
        if (next > position.character)
            break;
        units = next;
        i += length;
    }
    return line_start(position.line) + i;
}

long Text::line_of_offset(std::size_t offset) const
{
    // The first start beyond the offset belongs to the next line, so the line wanted is the one
    // before it; with start 0 in the table the result is not negative.
    auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return static_cast<long>(it - line_starts_.begin()) - 1;
}

TextPosition Text::position(std::size_t offset, Encoding encoding) const
{
    offset = std::min(offset, content_.size());
    long index = line_of_offset(offset);
    std::string_view text = line(index);
    std::size_t within = std::min(offset - line_start(index), text.size());
    return {index, units_of(text.substr(0, within), encoding)};
}

std::size_t Text::offset_of_column(long line_number, long column) const
{
    return ColumnCursor(*this, Encoding::Utf32).offset(line_number, column);
}

void ColumnCursor::seek(long line, long column)
{
    // Going back or changing line restarts at column 1; otherwise the walk resumes: column 9 after
    // column 5 passes four more characters. line_ begins at 0, which the callers rule out, so the
    // first call restarts.
    if (line != line_ || column < column_) {
        line_ = line;
        column_ = 1;
        offset_ = text_.line_start(line - 1);
        units_ = 0;
    }
    std::string_view text = text_.line(line - 1);
    std::size_t start = text_.line_start(line - 1);
    while (column_ < column && offset_ - start < text.size()) {
        std::size_t length = char_length(text, offset_ - start);
        units_ += units_of_char(length, encoding_);
        offset_ += length;
        ++column_;
    }
}

std::size_t ColumnCursor::offset(long line, long column)
{
    if (line < 1)
        return 0;
    if (line > text_.line_count())
        return text_.size();
    seek(line, column);
    return offset_;
}

TextPosition ColumnCursor::position(long line, long column)
{
    if (line < 1)
        return {0, 0};
    if (line > text_.line_count())
        return text_.position(text_.size(), encoding_);
    seek(line, column);
    return {line - 1, units_};
}

// Counts the code points before the offset, plus one: offset 2 in a line holding "é=" gives column
// 2.
long Text::column_of_offset(std::size_t offset) const
{
    offset = std::min(offset, content_.size());
    long index = line_of_offset(offset);
    std::string_view text = line(index);
    std::size_t within = std::min(offset - line_start(index), text.size());
    return units_of(text.substr(0, within), Encoding::Utf32) + 1;
}

std::size_t Text::first_lone_lf() const
{
    for (std::size_t at = content_.find('\n'); at != std::string::npos; at = content_.find('\n', at + 1))
        if (at == 0 || content_[at - 1] != '\r')
            return at;
    return std::string::npos;
}

// The result views either this text or `storage`, so it lasts only while that one is unchanged.
std::string_view Text::compiler_bytes(std::string& storage) const
{
    bool ascii = std::none_of(content_.begin(), content_.end(), [](char c) { return (c & 0x80) != 0; });
    if (ascii)
        return content_;
    storage.clear();
    storage.reserve(content_.size());
    for (std::size_t i = 0; i < content_.size();) {
        std::size_t length = char_length(content_, i);
        // A stray byte from 0x80 up has length 1 as well, so the high bit is tested too.
        storage += length == 1 && (content_[i] & 0x80) == 0 ? content_[i] : '\x80';
        i += length;
    }
    return storage;
}

} // namespace tavo::lsp
