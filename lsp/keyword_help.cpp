/*
 * Turns the keyword table of the embedded language reference into rows and serves them for lookup,
 * as snippets and as plain text. The Markdown is read line by line, and rows are taken only from
 * the section with the table's heading. Parsing happens once, on the first call of keyword_table,
 * and find_keyword then searches the stored rows in order.
 */
#include "keyword_help.h"

#include <cctype>

namespace tavo::lsp {

namespace {

// docs/language.md, embedded at build time (its text is UTF-8).
constexpr unsigned char language_reference[] = {
#include "language_reference.inc"
    0};

constexpr std::string_view TABLE_HEADING = "Keywords at a glance";

std::string upper(std::string_view text)
{
    std::string out(text);
    // The cast is needed because toupper is undefined for negative values, which bytes of UTF-8
    // text can be as plain char.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // The carriage return goes too, or a row from a file with CRLF line ends would not end in a
    // bar.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// A cell that is all one code span loses its marks: "`IF`" is IF.
std::string_view unquote(std::string_view cell)
{
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
        return cell.substr(1, cell.size() - 2);
    return cell;
}

// "| a | b | c |" split into its cells; none for a line that is no row.
std::vector<std::string_view> cells_of(std::string_view line)
{
    std::vector<std::string_view> cells;
    line = trim(line);
    if (line.size() < 2 || line.front() != '|' || line.back() != '|')
        return cells;
    line = line.substr(1, line.size() - 2);
    for (std::size_t bar; (bar = line.find('|')) != std::string_view::npos; line.remove_prefix(bar + 1))
        cells.push_back(trim(line.substr(0, bar)));
    // The last cell has no bar after it, so the loop leaves it over.
    cells.push_back(trim(line));
    return cells;
}

} // namespace

std::vector<KeywordHelp> parse_keyword_table(std::string_view markdown)
{
    std::vector<KeywordHelp> rows;
    bool in_section = false;
    while (!markdown.empty()) {
        std::size_t end = markdown.find('\n');
        std::string_view line = markdown.substr(0, end);
        markdown.remove_prefix(end == std::string_view::npos ? markdown.size() : end + 1);
        // Only second-level headings open or close the section; "### " does not match and leaves
        // the state as it is.
        if (line.substr(0, 3) == "## ") {
            in_section = line.find(TABLE_HEADING) != std::string_view::npos;
            continue;
        }
        if (!in_section)
            continue;
        std::vector<std::string_view> cells = cells_of(line);
        // The header row and its rule are no keywords: every keyword is a code span.
        if (cells.size() != 3 || cells[0].empty() || cells[0].front() != '`')
            continue;
        // The keyword is stored in capitals because find_keyword compares it with a word in
        // capitals. The summary keeps its code marks, which plain_text can remove.
        rows.push_back({upper(unquote(cells[0])), std::string(unquote(cells[1])), std::string(cells[2])});
    }
    return rows;
}

const std::vector<KeywordHelp>& keyword_table()
{
    // The size less one leaves out the closing 0 of the array. The table is static, so pointers
    // from find_keyword stay valid.
    static const std::vector<KeywordHelp> table = parse_keyword_table(
        std::string_view(reinterpret_cast<const char*>(language_reference), sizeof language_reference - 1));
    return table;
}

const KeywordHelp* find_keyword(std::string_view word)
{
    std::string key = upper(word);
    for (const KeywordHelp& row : keyword_table())
        if (row.keyword == key)
            return &row;
    return nullptr;
}

std::string snippet_of(const KeywordHelp& help)
{
    if (help.form.compare(0, help.keyword.size(), help.keyword) != 0)
        return {};
    std::string snippet;
    int fields = 0;
    const std::string& form = help.form;
    for (std::size_t i = 0; i < form.size();) {
        // A run of lower-case letters becomes one numbered field: "(x, y)" gives "(${1:x},
        // ${2:y})". A digit or underscore ends the run, and a repeated word gets a new number.
        if (std::islower(static_cast<unsigned char>(form[i]))) {
            std::size_t end = i;
            while (end < form.size() && std::islower(static_cast<unsigned char>(form[end])))
                ++end;
            snippet += "${" + std::to_string(++fields) + ":" + form.substr(i, end - i) + "}";
            i = end;
            continue;
        }
        // These characters have a meaning in snippet syntax and must be escaped to be inserted as
        // they are.
        if (form[i] == '$' || form[i] == '}' || form[i] == '\\')
            snippet += '\\';
        snippet += form[i++];
    }
    return fields > 0 ? snippet : std::string();
}

std::string plain_text(std::string_view markdown)
{
    std::string out;
    for (char c : markdown)
        if (c != '`')
            out += c;
    return out;
}

} // namespace tavo::lsp
