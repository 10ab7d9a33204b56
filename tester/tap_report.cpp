/*
 * Writes one numbered test line per case, all programs in one sequence, and a YAML block under
 * each that did not pass. The plan at the top is taken from the totals, so passed plus failed has
 * to equal the number of cases the loop visits.
 */
#include "reports.h"
#include "shown_text.h"

namespace tavotest {

namespace {

// A test's description holds no '#' (which would start a directive).
std::string description(const std::string& text)
{
    std::string out;
    // The backslash is escaped as well, so one in a name cannot be read as the start of an escape:
    // a#b becomes a\#b.
    for (char c : text) {
        if (c == '#' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

// The YAML block of a failure: its verdict, summary and detail.
std::string diagnostics(const CaseResult& c)
{
    // A JSON string is also a valid YAML scalar, so colons and quotes in the summary do no harm.
    std::string yaml =
        "  ---\n  verdict: " + json_string(verdict_name(c.verdict)) + "\n  message: " + json_string(c.summary) + "\n";
    if (!c.detail.empty()) {
        yaml += "  detail: |\n";
        size_t start = 0;
        while (start < c.detail.size()) {
            size_t end = c.detail.find('\n', start);
            if (end == std::string::npos)
                end = c.detail.size();
            // Four blanks put each line deeper than the "detail" key, which keeps it inside the
            // literal block.
            yaml += "    " + c.detail.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return yaml + "  ...\n";
}

} // namespace

// TAP version 14: a test per program and case.
std::string tap_report(const std::vector<ProgramResult>& results, const RunDescription& run)
{
    const Totals t = totals_of(results);
    std::string tap = "TAP version 14\n1.." + std::to_string(t.passed + t.failed) + "\n";
    size_t number = 0;
    for (const ProgramResult& r : results)
        for (size_t i = 0; i < r.cases.size(); ++i) {
            // Cases and names are matched by index, so run.case_names needs an entry for each
            // case.
            const CaseResult& c = r.cases[i];
            const bool pass = c.verdict == Verdict::kPass;
            tap += std::string(pass ? "ok " : "not ok ") + std::to_string(++number) + " - " +
                   description(r.submission.name + ": " + shown_name(run.case_names[i])) +
                   (pass ? "" : ": " + std::string(verdict_name(c.verdict))) + "\n";
            if (!pass)
                tap += diagnostics(c);
        }
    return tap + "# " + totals_line(t) + "\n";
}

} // namespace tavotest
