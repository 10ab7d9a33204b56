/*
 * Writes the results as CSV with CR LF line ends, naming each case by its index in run.case_names,
 * which must therefore follow the order of r.cases.
 */
#include "reports.h"
#include "shown_text.h"

namespace tavotest {

// A row per program and case; the detail in one line.
std::string csv_report(const std::vector<ProgramResult>& results, const RunDescription& run)
{
    std::string csv = "program,file,case,verdict,seconds,exit_status,detail\r\n";
    for (const ProgramResult& r : results)
        for (size_t i = 0; i < r.cases.size(); ++i) {
            const CaseResult& c = r.cases[i];
            // Without a run, seconds and exit status stay empty, as their default zeros would read
            // like a real result.
            const bool ran = c.verdict != Verdict::kNotCompiled;
            csv += csv_field(r.submission.name) + "," + csv_field(shown_name(r.submission.file)) + "," +
                   csv_field(shown_name(run.case_names[i])) + "," + verdict_name(c.verdict) + "," +
                   (ran ? seconds_text(c.seconds) : "") + "," + (ran ? std::to_string(c.exit_status) : "") + "," +
                   csv_field(c.summary) + "\r\n";
        }
    return csv;
}

} // namespace tavotest
