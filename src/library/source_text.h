// A compiled source as the presentation of its messages reads it: lines and
// columns counted as the compiler counts them (a line ends at CR LF, at a CR
// and, as with Options::convert_lone_lf, at a lone LF; columns are bytes),
// byte offsets, and the tokens with their text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "library/compiler.h"

namespace tavo {

class SourceText {
public:
    explicit SourceText(std::string_view bytes);

    std::string_view bytes() const { return bytes_; }
    long line_count() const { return static_cast<long>(starts_.size()); }
    // The line without its line end; empty for a line that is not there.
    std::string_view line(long number) const;
    // A column past the end of its line means the line's end; a line past
    // the last one, the end of the text.
    std::size_t offset(Position at) const;
    Position position(std::size_t offset) const;
    // Whether a line end stands in the bytes [from, to).
    bool line_end_between(std::size_t from, std::size_t to) const;

private:
    std::string_view bytes_;
    std::vector<std::size_t> starts_; // the offset of every line's first byte
    std::vector<std::size_t> ends_;   // and of its line end (or the text's end)
};

// One token of the compilation, with its place in the bytes.
struct Word {
    TokenClass cls = TokenClass::Other;
    std::size_t offset = 0;
    std::size_t length = 0;
    Position start;
    std::string upper; // the text in capitals

    std::size_t end() const { return offset + length; }
    bool is(std::string_view text) const { return upper == text; }
    bool is_name() const { return cls == TokenClass::Name; }
    // A name, number, string, `)` or a value keyword: what an expression can end with.
    bool ends_operand() const;
};

std::vector<Word> words_of(const Compilation& compilation, const SourceText& text);

// The index of the first word that starts at or after `offset`.
std::size_t word_from(const std::vector<Word>& words, std::size_t offset);

// Names compare without regard to case.
bool same_name(std::string_view a, std::string_view b);

} // namespace tavo
