/*
 * Leads from a diagnostic to its heading and anchor in the message documentation. entry_of finds
 * the table entry by number, kind and text; heading_of builds the heading from that entry, and
 * anchor_of reduces it to hyphenated words. message_anchor then numbers anchors that come out
 * alike, so the suffixes depend on the order of the table.
 */
#include "library/anchors.h"

#include <cctype>

#include "diagnostics/messages.h"

namespace tavo {

std::string anchor_of(std::string_view heading)
{
    std::string anchor;
    bool gap = false;
    for (char c : heading) {
        // isalnum and tolower need a value in the range of unsigned char, and a plain char may be
        // negative.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u)) {
            // A run of other characters becomes one hyphen, written when the next letter or digit
            // arrives, so none stands at either end.
            if (gap && !anchor.empty())
                anchor += '-';
            anchor += static_cast<char>(std::tolower(u));
            gap = false;
        } else {
            gap = true;
        }
    }
    return anchor;
}

namespace {

// The table's text with "%s" standing for any text.
bool text_fits(std::string_view pattern, std::string_view text)
{
    const std::size_t hole = pattern.find("%s");
    if (hole == std::string_view::npos)
        return pattern == text;
    const std::string_view head = pattern.substr(0, hole), tail = pattern.substr(hole + 2);
    // The size test comes first so that head and tail cannot overlap in a short text.
    return text.size() >= head.size() + tail.size() && text.substr(0, head.size()) == head &&
           text.substr(text.size() - tail.size()) == tail;
}

} // namespace

namespace {

// The entry of the table that `d` is, or nullptr.
const msg::TMessage* entry_of(const Diagnostic& d)
{
    for (const msg::TMessage& m : msg::table)
        if (m.number == d.number && m.fatal == (d.kind == DiagnosticKind::Fatal) && text_fits(m.text, d.message))
            return &m;
    return nullptr;
}

std::string heading_of(const msg::TMessage& m)
{
    std::string text = m.text;
    const std::size_t hole = text.find("%s");
    if (hole != std::string::npos)
        text.replace(hole, 2, "NAME.NAS");
    return std::string(m.fatal ? "F" : "E") + std::to_string(m.number) + " " + text;
}

} // namespace

std::string heading_of(const Diagnostic& d)
{
    const msg::TMessage* m = entry_of(d);
    return m == nullptr ? "" : heading_of(*m);
}

std::string message_anchor(const Diagnostic& d)
{
    const msg::TMessage* m = entry_of(d);
    if (m == nullptr)
        return "";
    const std::string anchor = anchor_of(heading_of(*m));
    int earlier = 0;
    // Counts the entries before m with the same anchor: a second "e574-expected" finds one and
    // becomes "e574-expected-1".
    for (const msg::TMessage* e = msg::table; e != m; ++e)
        earlier += anchor_of(heading_of(*e)) == anchor ? 1 : 0;
    return earlier == 0 ? anchor : anchor + "-" + std::to_string(earlier);
}

} // namespace tavo
