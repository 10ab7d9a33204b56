/*
 * Writes the results as JUnit XML, with the overall counts on the root element and then each
 * program's suite. It walks the results twice, since the root's total time has to be known before
 * any suite is written.
 */
#include "reports.h"
#include "shown_text.h"

namespace tavotest {

namespace {

// Adds up the time of the single runs. As cases run in parallel, the sum can exceed the time that
// passed: four runs of 2 s at once count as 8.
double program_seconds(const ProgramResult& r)
{
    double seconds = 0;
    for (const CaseResult& c : r.cases)
        seconds += c.seconds;
    return seconds;
}

} // namespace

// A testsuite per program, a testcase per case; every verdict but a pass
// is a failure of the student's program (none is an error of the tests).
std::string junit_report(const std::vector<ProgramResult>& results, const RunDescription& run)
{
    const Totals t = totals_of(results);
    double all_seconds = 0;
    for (const ProgramResult& r : results)
        all_seconds += program_seconds(r);
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"tavo-test\" tests=\"" +
                      std::to_string(t.passed + t.failed) + "\" failures=\"" + std::to_string(t.failed) +
                      "\" errors=\"0\" time=\"" + seconds_text(all_seconds) + "\">\n";
    for (const ProgramResult& r : results) {
        // Escaped once and used twice, as the suite's name and as each case's classname, so the
        // two agree.
        const std::string suite = markup_escaped(r.submission.name);
        xml += "  <testsuite name=\"" + suite + "\" tests=\"" + std::to_string(r.cases.size()) + "\" failures=\"" +
               std::to_string(r.failed()) + "\" errors=\"0\" skipped=\"0\" time=\"" + seconds_text(program_seconds(r)) +
               "\">\n";
        for (size_t i = 0; i < r.cases.size(); ++i) {
            const CaseResult& c = r.cases[i];
            xml += "    <testcase name=\"" + markup_escaped(shown_name(run.case_names[i])) + "\" classname=\"" + suite +
                   "\" time=\"" + seconds_text(c.seconds) + "\"";
            // A passed case is an element closed at once; a failed one stays open to hold its
            // failure element.
            if (c.verdict == Verdict::kPass) {
                xml += "/>\n";
                continue;
            }
            xml += ">\n      <failure type=\"" + std::string(verdict_name(c.verdict)) + "\" message=\"" +
                   markup_escaped(std::string(verdict_name(c.verdict)) + ": " + c.summary) + "\">" +
                   markup_escaped(c.detail) + "</failure>\n    </testcase>\n";
        }
        xml += "  </testsuite>\n";
    }
    return xml + "</testsuites>\n";
}

} // namespace tavotest
