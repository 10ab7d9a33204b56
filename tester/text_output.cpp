/*
 * Builds the terminal's text and the wording that other reports share: totals, times, limits and
 * comparison rules. The functions return strings and print nothing. For one program the text is
 * put together in one go; for many, ClassTable fixes its name column from all submissions first,
 * so that each row can be made as soon as its result is there.
 */
#include <algorithm>
#include <cstdio>
#include <map>

#include "reports.h"
#include "shown_text.h"

namespace tavotest {

namespace {

constexpr size_t kVerdictWidth = 15; // "runtime error" and two blanks

// Ends each line with a line feed even if the last had none; an empty text stays empty, so a case
// without detail adds no line.
std::string indented(const std::string& text, size_t by)
{
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out += std::string(by, ' ') + text.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return out;
}

} // namespace

Totals totals_of(const std::vector<ProgramResult>& results)
{
    Totals t;
    for (const ProgramResult& r : results) {
        ++t.programs;
        t.passed += r.passed();
        t.failed += r.failed();
        // Judged by failed() alone: a single failed case keeps the program out of this count.
        if (r.failed() == 0)
            ++t.programs_passed;
    }
    return t;
}

std::string totals_line(const Totals& totals)
{
    return std::to_string(totals.passed) + " passed, " + std::to_string(totals.failed) + " failed";
}

std::string seconds_text(double seconds)
{
    char text[32];
    // Rounds to milliseconds: 0.0042 gives "0.004". A longer number would be cut to the buffer,
    // not overrun it.
    std::snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

std::string limit_text(double seconds)
{
    char text[32];
    // %g drops trailing zeros, so 5.0 gives "5" and 0.5 stays "0.5".
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

std::string comparison_words(const ComparisonRules& rules)
{
    if (rules.ignore_line_ends && rules.ignore_trailing_blanks)
        return "ignoring line ends and trailing blanks";
    if (rules.ignore_line_ends)
        return "ignoring line ends";
    if (rules.ignore_trailing_blanks)
        return "ignoring trailing blanks";
    return "exactly";
}

std::string one_program_text(const ProgramResult& result, const RunDescription& run)
{
    std::string text;
    if (!result.problem.empty())
        text += result.problem + (result.problem.back() == '\n' ? "" : "\n");
    size_t name_width = 0;
    // Measured on the escaped name, since that is what is printed: a line feed in a name takes the
    // four columns of \x0a.
    for (const std::string& name : run.case_names)
        name_width = std::max(name_width, text_width(shown_name(name)));
    for (size_t i = 0; i < result.cases.size(); ++i) {
        const CaseResult& c = result.cases[i];
        text += padded(shown_name(run.case_names[i]), name_width) + "  ";
        // Such a case has no time worth showing, and the reason already stands above the cases.
        if (c.verdict == Verdict::kNotCompiled) {
            text += std::string(verdict_name(c.verdict)) + "\n";
            continue;
        }
        text += padded(verdict_name(c.verdict), kVerdictWidth) + seconds_text(c.seconds) + " s\n";
        text += indented(c.detail, 4);
    }
    // Only the two counts that totals_line reads are filled in.
    Totals totals;
    totals.passed = result.passed();
    totals.failed = result.failed();
    return text + totals_line(totals) + "\n";
}

std::string verdict_words(const ProgramResult& result)
{
    if (!result.problem.empty())
        return "not compiled: " + first_line(result.problem);
    // The map sorts by enumerator, so the words follow the order in which Verdict declares them,
    // not the order of the cases.
    std::map<Verdict, size_t> counts;
    for (const CaseResult& c : result.cases)
        if (c.verdict != Verdict::kPass)
            ++counts[c.verdict];
    if (counts.empty())
        return "pass";
    std::string words;
    for (const auto& [verdict, count] : counts)
        words += (words.empty() ? "" : ", ") + std::to_string(count) + " " + verdict_name(verdict);
    return words;
}

// Starts from the heading's own width, so short names cannot make the column narrower than
// "program".
ClassTable::ClassTable(const std::vector<Submission>& programs) : name_width_(text_width("program"))
{
    for (const Submission& s : programs)
        name_width_ = std::max(name_width_, text_width(s.name));
}

std::string ClassTable::heading() const { return padded("program", name_width_) + "  passed  failed  verdicts\n"; }

std::string ClassTable::row(const ProgramResult& result) const
{
    char counts[64];
    // Six columns match the words "passed" and "failed" in the heading; a change to one needs the
    // same in the other.
    std::snprintf(counts, sizeof counts, "  %6zu  %6zu  ", result.passed(), result.failed());
    return padded(result.submission.name, name_width_) + counts + verdict_words(result) + "\n";
}

std::string ClassTable::end(const std::vector<ProgramResult>& results) const
{
    const Totals t = totals_of(results);
    return "\n" + std::to_string(t.programs_passed) + " of " + std::to_string(t.programs) +
           " programs passed every case\n" + totals_line(t) + "\n";
}

} // namespace tavotest
