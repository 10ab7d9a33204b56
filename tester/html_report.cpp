/*
 * Builds the whole HTML report as one string: a summary, a table with a row per program and a
 * column per case, then a section for each program with a failure. Table cells and sections meet
 * only through the ids made by anchor(), so both sides have to form them the same way. Names,
 * summaries and messages pass through markup_escaped() before they are joined to the markup.
 */
#include "reports.h"
#include "shown_text.h"

namespace tavotest {

namespace {

// No script: a table and the differences below it, linked.
const char kStyle[] = R"(body { font-family: system-ui, sans-serif; margin: 1.5rem; color: #1a1a1a; background: #fff; }
h1 { font-size: 1.4rem; } h2 { font-size: 1.15rem; margin-top: 2rem; } h3 { font-size: 1rem; }
.scroll { overflow-x: auto; }
table { border-collapse: collapse; }
th, td { border: 1px solid #bbb; padding: 0.25rem 0.5rem; text-align: left; white-space: nowrap; }
thead th { background: #eee; position: sticky; top: 0; }
td.count { text-align: right; }
td.pass { background: #dff3df; }
td.fail { background: #fbe0dc; }
td.fail a { color: #7a1a0e; }
pre { background: #f6f6f6; border: 1px solid #ddd; padding: 0.5rem; overflow-x: auto; }
:target { outline: 3px solid #e0a800; }
@media (prefers-color-scheme: dark) {
  body { color: #e8e8e8; background: #161616; } thead th { background: #2a2a2a; } th, td { border-color: #555; }
  td.pass { background: #1f3d22; } td.fail { background: #4a2420; } td.fail a { color: #ffc9bf; }
  pre { background: #222; border-color: #444; } a { color: #9cc7ff; }
}
)";

// Numbers count from 1 in the ids: program 0 is "p1", and its case 2 is "p1-c3".
std::string anchor(size_t program) { return "p" + std::to_string(program + 1); }
std::string anchor(size_t program, size_t c) { return anchor(program) + "-c" + std::to_string(c + 1); }

std::string cell(const ProgramResult& r, size_t p, size_t i)
{
    const CaseResult& c = r.cases[i];
    if (c.verdict == Verdict::kPass)
        return "<td class=\"pass\">pass</td>";
    // A program that was not compiled gets no section per case, so its cells link to the program's
    // heading, where the messages stand. Other failures link to their own case section.
    const std::string target = c.verdict == Verdict::kNotCompiled ? anchor(p) : anchor(p, i);
    return "<td class=\"fail\"><a href=\"#" + target + "\" title=\"" + markup_escaped(c.summary) + "\">" +
           verdict_name(c.verdict) + "</a></td>";
}

std::string class_table(const std::vector<ProgramResult>& results, const RunDescription& run)
{
    std::string html = "<div class=\"scroll\"><table>\n<thead><tr><th scope=\"col\">program</th>"
                       "<th scope=\"col\">passed</th><th scope=\"col\">failed</th>";
    // The headings follow run.case_names and the cells below follow r.cases. Both keep the order
    // of the cases, which is what puts a verdict under the right name.
    for (const std::string& name : run.case_names)
        html += "<th scope=\"col\">" + markup_escaped(shown_name(name)) + "</th>";
    html += "</tr></thead>\n<tbody>\n";
    for (size_t p = 0; p < results.size(); ++p) {
        const ProgramResult& r = results[p];
        html += "<tr><th scope=\"row\"><a href=\"#" + anchor(p) + "\">" + markup_escaped(r.submission.name) +
                "</a></th><td class=\"count\">" + std::to_string(r.passed()) + "</td><td class=\"count\">" +
                std::to_string(r.failed()) + "</td>";
        for (size_t i = 0; i < r.cases.size(); ++i)
            html += cell(r, p, i);
        html += "</tr>\n";
    }
    return html + "</tbody>\n</table></div>\n";
}

std::string program_section(const ProgramResult& r, size_t p, const RunDescription& run)
{
    // An empty file name means that no program was found for this submission, so a sentence takes
    // the place of the path.
    std::string html =
        "<h2 id=\"" + anchor(p) + "\">" + markup_escaped(r.submission.name) + "</h2>\n<p>" +
        (r.submission.file.empty() ? std::string("No program to test.")
                                   : "File: <code>" + markup_escaped(shown_name(r.submission.file)) + "</code>.") +
        " " + std::to_string(r.passed()) + " passed, " + std::to_string(r.failed()) + " failed.</p>\n";
    // A problem belongs to the program as a whole, so it is shown once and the case sections,
    // which would only repeat it, are left out.
    if (!r.problem.empty())
        return html + "<pre>" + markup_escaped(r.problem) + "</pre>\n";
    for (size_t i = 0; i < r.cases.size(); ++i) {
        const CaseResult& c = r.cases[i];
        // Passed cases get no section, and cell() makes no link for them either. The index still
        // counts them: if only case 2 fails, its id ends in "-c3".
        if (c.verdict == Verdict::kPass)
            continue;
        html += "<section id=\"" + anchor(p, i) + "\"><h3>" + markup_escaped(shown_name(run.case_names[i])) + ": " +
                verdict_name(c.verdict) + " (" + seconds_text(c.seconds) + " s)</h3>\n<pre>" +
                markup_escaped(c.detail) + "</pre></section>\n";
    }
    return html;
}

} // namespace

std::string html_report(const std::vector<ProgramResult>& results, const RunDescription& run)
{
    const Totals t = totals_of(results);
    // The style sheet goes in unescaped because it is a constant of this program; the folder's
    // name comes from the user and is escaped in both the title and the heading.
    std::string html =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>tavo-test: " +
        markup_escaped(shown_name(run.cases_folder)) + "</title>\n<style>\n" + kStyle +
        "</style>\n</head>\n<body>\n<h1>tavo-test: " + markup_escaped(shown_name(run.cases_folder)) + "</h1>\n<p>" +
        std::to_string(t.programs) + " programs, " + std::to_string(run.case_names.size()) +
        " cases each; time limit " + limit_text(run.settings.time_limit) + " s; output compared " +
        comparison_words(run.settings.rules) + ".</p>\n<p>" + std::to_string(t.programs_passed) + " of " +
        std::to_string(t.programs) + " programs passed every case; " + totals_line(t) + ".</p>\n";
    // The table covers every program, but sections follow only for those with a failure. The loop
    // passes the index in the full results, not a count of failing programs, so that the ids match
    // the table's links.
    html += class_table(results, run);
    for (size_t p = 0; p < results.size(); ++p)
        if (results[p].failed() > 0)
            html += program_section(results[p], p, run);
    return html + "</body>\n</html>\n";
}

} // namespace tavotest
