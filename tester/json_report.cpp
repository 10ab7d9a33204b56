/*
 * Writes the results as one JSON object: the run's settings and totals first, then the programs,
 * each with its cases nested inside. The text is joined by hand from the inside out, with
 * case_json() calling difference_json() where there is a difference. Strings go through
 * json_string(), which supplies their quotes, while numbers and booleans are added bare.
 */
#include "reports.h"
#include "shown_text.h"

namespace tavotest {

namespace {

std::string json_bool(bool value) { return value ? "true" : "false"; }

// The two texts as the terminal shows them.
std::string difference_json(const Difference& d, bool screen)
{
    // The screen flag goes to all three text helpers alike, so that place, expected and actual
    // describe the same kind of comparison.
    return "{\"line\": " + std::to_string(d.line) + ", \"column\": " + std::to_string(d.column) +
           ", \"place\": " + json_string(difference_place(d, screen)) +
           ", \"expected\": " + json_string(shown_expected(d, screen)) +
           ", \"actual\": " + json_string(shown_actual(d, screen)) +
           ", \"expected_ended\": " + json_bool(d.expected_ended) + ", \"actual_ended\": " + json_bool(d.actual_ended) +
           ", \"only_line_ends\": " + json_bool(d.only_line_ends) + "}";
}

std::string case_json(const CaseResult& c, const std::string& name)
{
    std::string json =
        "{\"case\": " + json_string(shown_name(name)) + ", \"verdict\": " + json_string(verdict_name(c.verdict));
    // A program that was not compiled never ran, so it has no time, exit status or output to
    // report, and the keys are left out.
    if (c.verdict != Verdict::kNotCompiled)
        json += ", \"seconds\": " + seconds_text(c.seconds) + ", \"exit_status\": " + std::to_string(c.exit_status) +
                ", \"output_capped\": " + json_bool(c.output_capped);
    // The key is present only when a difference was recorded; readers have to allow for its
    // absence even on a failed case.
    if (c.difference)
        json += ", \"difference\": " + difference_json(*c.difference, c.verdict == Verdict::kWrongScreen);
    // For a program that was not compiled the explanation stands once, in the program's "problem",
    // not in each case.
    if (c.verdict != Verdict::kPass && c.verdict != Verdict::kNotCompiled)
        json += ", \"summary\": " + json_string(c.summary) + ", \"detail\": " + json_string(c.detail);
    return json + "}";
}

} // namespace

std::string json_report(const std::vector<ProgramResult>& results, const RunDescription& run)
{
    const Totals t = totals_of(results);
    std::string json = "{\n  \"cases_folder\": " + json_string(shown_name(run.cases_folder)) + ",\n  \"cases\": [";
    for (size_t i = 0; i < run.case_names.size(); ++i)
        json += (i > 0 ? ", " : "") + json_string(shown_name(run.case_names[i]));
    json += "],\n  \"time_limit\": " + seconds_text(run.settings.time_limit) +
            ",\n  \"comparison\": " + json_string(comparison_words(run.settings.rules)) +
            ",\n  \"passed\": " + std::to_string(t.passed) + ",\n  \"failed\": " + std::to_string(t.failed) +
            ",\n  \"programs\": [";
    for (size_t p = 0; p < results.size(); ++p) {
        const ProgramResult& r = results[p];
        // The comma goes before each item but the first, as JSON allows none after the last. The
        // std::string is needed because two character literals cannot be added.
        json += std::string(p > 0 ? "," : "") + "\n    {\"program\": " + json_string(r.submission.name) +
                ", \"file\": " + json_string(shown_name(r.submission.file)) +
                ", \"passed\": " + std::to_string(r.passed()) + ", \"failed\": " + std::to_string(r.failed());
        if (!r.problem.empty())
            json += ", \"problem\": " + json_string(r.problem);
        json += ",\n     \"cases\": [";
        for (size_t i = 0; i < r.cases.size(); ++i)
            json += std::string(i > 0 ? "," : "") + "\n       " + case_json(r.cases[i], run.case_names[i]);
        json += "]}";
    }
    return json + "\n  ]\n}\n";
}

} // namespace tavotest
