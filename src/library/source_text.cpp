#include "library/source_text.h"

#include <algorithm>
#include <cctype>

namespace tavo {

SourceText::SourceText(std::string_view bytes) : bytes_(bytes)
{
    starts_.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        ends_.push_back(i);
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        starts_.push_back(i + 1);
    }
    ends_.push_back(bytes.size());
}

std::string_view SourceText::line(long number) const
{
    if (number < 1 || number > line_count())
        return {};
    const auto index = static_cast<std::size_t>(number - 1);
    return bytes_.substr(starts_[index], ends_[index] - starts_[index]);
}

std::size_t SourceText::offset(Position at) const
{
    if (at.line < 1)
        return 0;
    if (at.line > line_count())
        return bytes_.size();
    const auto index = static_cast<std::size_t>(at.line - 1);
    const std::size_t column = at.column < 1 ? 0 : static_cast<std::size_t>(at.column - 1);
    return starts_[index] + std::min(column, ends_[index] - starts_[index]);
}

Position SourceText::position(std::size_t offset) const
{
    offset = std::min(offset, bytes_.size());
    const auto next = std::upper_bound(starts_.begin(), starts_.end(), offset);
    const std::size_t index = static_cast<std::size_t>(next - starts_.begin()) - 1;
    return {static_cast<long>(index + 1), static_cast<long>(offset - starts_[index] + 1)};
}

bool SourceText::line_end_between(std::size_t from, std::size_t to) const
{
    to = std::min(to, bytes_.size());
    return from < to && bytes_.substr(from, to - from).find_first_of("\r\n") != std::string_view::npos;
}

bool Word::ends_operand() const
{
    return cls == TokenClass::Name || cls == TokenClass::Number || cls == TokenClass::String || is(")") || is("TRUE") ||
           is("FALSE") || is("WHEREX") || is("WHEREY");
}

std::vector<Word> words_of(const Compilation& compilation, const SourceText& text)
{
    std::vector<Word> words;
    words.reserve(compilation.tokens.size());
    for (const Token& token : compilation.tokens) {
        Word w;
        w.cls = token.cls;
        w.start = token.start;
        w.offset = text.offset(token.start);
        w.length = static_cast<std::size_t>(std::max(0L, token.length));
        w.upper = std::string(text.bytes().substr(w.offset, w.length));
        for (char& c : w.upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        words.push_back(std::move(w));
    }
    return words;
}

std::size_t word_from(const std::vector<Word>& words, std::size_t offset)
{
    return static_cast<std::size_t>(std::lower_bound(words.begin(), words.end(), offset,
                                                     [](const Word& w, std::size_t o) { return w.offset < o; }) -
                                    words.begin());
}

bool same_name(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace tavo
