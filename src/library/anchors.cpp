#include "library/anchors.h"

#include <cctype>
#include <cstring>

#include "diagnostics/messages.h"

namespace tavo {

std::string anchor_of(std::string_view heading)
{
    std::string anchor;
    bool gap = false;
    for (char c : heading) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && std::isalnum(u)) {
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
    return text.size() >= head.size() + tail.size() && text.substr(0, head.size()) == head &&
           text.substr(text.size() - tail.size()) == tail;
}

} // namespace

std::string heading_of(const Diagnostic& d)
{
    for (const msg::TMessage& m : msg::table) {
        if (m.number != d.number || m.fatal != (d.kind == DiagnosticKind::Fatal) || !text_fits(m.text, d.message))
            continue;
        std::string text = m.text;
        const std::size_t hole = text.find("%s");
        if (hole != std::string::npos)
            text.replace(hole, 2, "NAME.NAS");
        return d.code() + " " + text;
    }
    return "";
}

} // namespace tavo
