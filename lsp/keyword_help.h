// Help on every keyword: its form and a one-line summary, from the table
// "Keywords at a glance" of the language reference (docs/language.md), which
// the build embeds into tavo-lsp, so that the editor shows what the manual
// says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavo::lsp {

struct KeywordHelp {
    std::string keyword; // in capitals
    std::string form;    // "GOTOXY(x, y);": capitals as written, lower case for what the user fills in
    std::string summary; // Markdown, one line
};

// The rows of the table in `markdown`, in order; none when it has no such table.
std::vector<KeywordHelp> parse_keyword_table(std::string_view markdown);

// The table of the embedded language reference.
const std::vector<KeywordHelp>& keyword_table();

// The row of `word` (in any case), or null.
const KeywordHelp* find_keyword(std::string_view word);

// The form as a snippet to insert, every word in lower case a field to fill
// in ("GOTOXY(${1:x}, ${2:y});"); empty when the form does not start with
// its keyword or has nothing to fill in.
std::string snippet_of(const KeywordHelp& help);

// Markdown without its code marks, for clients that show plain text.
std::string plain_text(std::string_view markdown);

} // namespace tavo::lsp
