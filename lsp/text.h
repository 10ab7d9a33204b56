// The text of one open document as the editor holds it (UTF-8, any line
// ends), and the three ways of counting in it: the editor's positions (line
// and character, 0-based, characters counted in the negotiated encoding),
// byte offsets, and the compiler's positions (line and column, 1-based).
//
// The compiler reads bytes and every character outside ASCII is one byte to
// it, as in a file saved in a DOS code page: so a compiler column counts
// characters (Unicode code points) from the start of the line, and the bytes
// it compiles hold one byte from 128 up for each such character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::lsp {

// How the editor counts characters within a line: UTF-16 code units (the
// protocol's default), UTF-8 bytes or code points.
enum class Encoding { Utf8, Utf16, Utf32 };

// The editor's position: 0-based line and character.
struct TextPosition {
    long line = 0;
    long character = 0;
};

class Text {
public:
    explicit Text(std::string content = {});

    const std::string& content() const { return content_; }
    std::size_t size() const { return content_.size(); }
    // Lines as the protocol counts them: CR LF, LF and CR each end one.
    long line_count() const { return static_cast<long>(line_starts_.size()); }
    // The line's text without its line end; empty past the last line.
    std::string_view line(long index) const;
    std::size_t line_start(long index) const;

    // Replaces the bytes [begin, end) (clamped, swapped if reversed).
    void replace(std::size_t begin, std::size_t end, std::string_view text);

    // Editor positions and offsets. A position beyond the end of its line
    // means the line's end, beyond the last line the end of the text; one
    // that falls inside a character means that character's start.
    std::size_t offset(TextPosition position, Encoding encoding) const;
    TextPosition position(std::size_t offset, Encoding encoding) const;

    // Compiler positions and offsets (1-based line, 1-based column counting
    // characters); columns past the line's end mean its end.
    std::size_t offset_of_column(long line, long column) const;
    // The compiler's column of the character at `offset`, on its line.
    long column_of_offset(std::size_t offset) const;
    long line_of_offset(std::size_t offset) const; // 0-based

    // The offset of the first LF that follows no CR, or npos. The compiler
    // counts only CR as a line end; such a text is compiled as if every
    // lone LF were CR LF, as the compiler's front end does.
    std::size_t first_lone_lf() const;

    // The bytes the compiler reads for this text: the text itself when it
    // is all ASCII, otherwise with every other character as the one byte
    // 0x80 (what the compiler does with a byte from 128 up does not depend
    // on its value: it is "Unknown character" outside a string literal and
    // printed as it is inside one).
    std::string_view compiler_bytes(std::string& storage) const;

private:
    bool is_line_start(std::size_t offset) const;

    std::string content_;
    std::vector<std::size_t> line_starts_; // offsets of the first byte of every line
};

// Maps compiler positions to offsets and editor positions; walks each line
// once when asked in source order (lines can be megabytes long).
class ColumnCursor {
public:
    ColumnCursor(const Text& text, Encoding encoding) : text_(text), encoding_(encoding) {}
    std::size_t offset(long line, long column);
    TextPosition position(long line, long column);

private:
    void seek(long line, long column);

    const Text& text_;
    Encoding encoding_;
    long line_ = 0; // 0: not on any line yet
    long column_ = 1;
    std::size_t offset_ = 0;
    long units_ = 0;
};

// The length in bytes of the UTF-8 sequence that starts with `lead` (1 for
// a byte that cannot start one, so that any bytes are walked safely).
std::size_t utf8_length(unsigned char lead);

// How many units of `encoding` the characters of `text` take.
long units_of(std::string_view text, Encoding encoding);

} // namespace tavo::lsp
