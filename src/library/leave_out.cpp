/*
 * Picks the edit by the first word of the statement found around `at`: a condition is swapped, a
 * FOR head cut, other statements replaced whole, and words that open or close a block yield no
 * edit.
 */
#include "library/leave_out.h"

#include "library/statement_words.h"

namespace tavo {

std::optional<ByteEdit> leave_out(const std::vector<Word>& words, std::size_t at)
{
    if (at >= words.size() || !in_block(words, at))
        return std::nullopt;
    const std::size_t start = statement_start(words, at);
    if (start > at)
        return std::nullopt;
    const Word& first = words[start];
    const bool until = first.is("UNTIL");
    if (first.is("IF") || first.is("WHILE") || until) {
        const std::size_t end = find_in_statement(words, start + 1, until ? ";" : first.is("IF") ? "THEN" : "DO");
        // With end == start + 1 there is no condition to replace, and words[end - 1] would be the
        // head keyword itself.
        if (end == words.size() || end == start + 1)
            return std::nullopt;
        return ByteEdit{words[start + 1].offset, words[end - 1].end(), "0 == 0"};
    }
    if (first.is("FOR")) {
        const std::size_t end = find_in_statement(words, start + 1, "DO");
        if (end == words.size())
            return std::nullopt;
        return ByteEdit{first.offset, words[end].end(), ""};
    }
    if (first.is("BEGIN") || first.is("REPEAT") || closes_statement(first))
        return std::nullopt;
    std::size_t end = start;
    while (end < words.size() && !words[end].is(";") && !closes_statement(words[end]))
        ++end;
    // The ';' goes too, as the replacement brings its own; a closing word stays, so the range then
    // stops after the word before it.
    const std::size_t stop = end < words.size() && words[end].is(";") ? words[end].end()
                             : end > start                            ? words[end - 1].end()
                                                                      : first.offset;
    return ByteEdit{first.offset, stop, "BEGIN END;"};
}

} // namespace tavo
