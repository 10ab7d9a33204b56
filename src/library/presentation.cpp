#include "library/presentation.h"

#include <algorithm>

#include "library/mistake_rounds.h"
#include "library/warnings.h"

namespace tavo {

namespace {

// The compiler's error limit: as many mistakes as `tavo` would ever report.
constexpr std::size_t kMostRounds = 25;
// Bytes compiled in all, at most, beyond the first compilation.
constexpr std::size_t kRoundBytes = 8u << 20;

bool before(const Position& a, const Position& b)
{
    return a.line < b.line || (a.line == b.line && a.column < b.column);
}

} // namespace

std::size_t rounds_for(std::size_t bytes)
{
    return std::clamp<std::size_t>(kRoundBytes / std::max<std::size_t>(bytes, 1), 1, kMostRounds);
}

Presentation present(std::string_view source, std::string_view name, const Compilation& first,
                     const PresentationOptions& options)
{
    Presentation result;
    std::vector<Message> errors, warnings;
    if (options.all_messages || first.diagnostics.empty()) {
        errors = every_error(source, first);
        warnings = warnings_of(source, first, options.warnings_off, first.diagnostics.empty());
    } else {
        // The warnings of the text with every mistake shown repaired, so
        // that a FOR written with `:=` gets its warning in the same round;
        // those on unused names wait for a program without errors, since a
        // statement left out would leave its names unused.
        Rounds rounds = errors_in_rounds(source, name, first, rounds_for(source.size()));
        errors = std::move(rounds.errors);
        result.stopped = rounds.stopped;
        std::set<std::string> off = options.warnings_off;
        off.insert("line-ends");
        const Compilation& repaired = rounds.compilation ? *rounds.compilation : first;
        const std::string_view repaired_text = rounds.compilation ? std::string_view(rounds.repaired) : source;
        warnings = rounds.in_source(warnings_of(repaired_text, repaired, off, false), source);
        if (options.warnings_off.count("line-ends") == 0) {
            for (Message& m : line_end_warning(source, first))
                warnings.push_back(std::move(m));
            std::stable_sort(warnings.begin(), warnings.end(),
                             [](const Message& a, const Message& b) { return before(a.start, b.start); });
        }
    }
    // The errors keep the order in which the rounds found them; each
    // warning comes before the first error after it.
    result.messages.reserve(errors.size() + warnings.size());
    std::size_t w = 0;
    for (Message& e : errors) {
        while (w < warnings.size() && before(warnings[w].start, e.start))
            result.messages.push_back(std::move(warnings[w++]));
        result.messages.push_back(std::move(e));
    }
    while (w < warnings.size())
        result.messages.push_back(std::move(warnings[w++]));
    return result;
}

bool compiles_as_it_stands(std::string_view source, std::string_view name, const Compilation& first)
{
    if (first.status != 0 || !first.line_ends_converted)
        return first.status == 0;
    return compile(source, name).status == 0;
}

} // namespace tavo
