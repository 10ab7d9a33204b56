// Code actions: the fix-its of the messages at the requested range as quick
// fixes, the one obvious repair of a message marked preferred, and for LF
// line ends the whole text with CR LF ones.
#include "features.h"

#include "library/presentation.h"

namespace tavo::lsp {

namespace {

// Equal positions count as in order, which lets ranges that merely meet pass the overlap test in
// code_actions.
bool not_after(TextPosition a, TextPosition b)
{
    return a.line < b.line || (a.line == b.line && a.character <= b.character);
}

json text_edit(const Text& text, const tavo::Edit& edit, Encoding encoding)
{
    // The start is taken in a statement of its own because the order in which a call's arguments
    // are evaluated is not fixed, and the cursor moves as it is asked.
    ColumnCursor cursor(text, encoding);
    const TextPosition start = cursor.position(edit.start.line, edit.start.column);
    return {{"range", range_json(start, cursor.position(edit.end.line, edit.end.column))}, {"newText", edit.text}};
}

json whole_text_with_crlf(const Text& text, Encoding encoding)
{
    return {{"range", range_json({0, 0}, text.position(text.size(), encoding))},
            {"newText", tavo::with_crlf_line_ends(text.content())}};
}

// Whether the client asked for quick fixes (or for any kind).
bool quick_fixes_wanted(const json& params)
{
    // A request without the field gives null, which is no array, and so wants everything. An empty
    // array, by contrast, names no kind and gets nothing.
    const json only = value_at<json>(params, "/context/only", json());
    if (!only.is_array())
        return true;
    for (const json& kind : only)
        if (kind == "quickfix" || kind == "")
            return true;
    return false;
}

} // namespace

json code_actions(const Request& request)
{
    json actions = json::array();
    if (!quick_fixes_wanted(request.params))
        return actions;
    const json& range = member(request.params, "range");
    const TextPosition from = position_of(member(range, "start")), to = position_of(member(range, "end"));
    const Encoding encoding = request.client.encoding;
    for (const tavo::Message& message : request.analysis().messages()) {
        if (message.fixes.empty())
            continue;
        const json place = message_range(request.text(), message, encoding);
        // Skips a message unless it starts no later than the request ends and ends no earlier than
        // the request starts. A bare cursor at character 9 still gets the fixes of a message
        // spanning 4 to 9.
        if (!not_after(position_of(place["start"]), to) || !not_after(from, position_of(place["end"])))
            continue;
        // Built once per message and attached to each of its fixes, so the client can tell which
        // problem an action solves.
        const json diagnostic = diagnostic_json(request.uri, request.text(), message, request.client);
        for (const tavo::Fix& fix : message.fixes) {
            // All edits of one fix go into a single action and are applied together; separate
            // fixes become separate choices.
            json edits = json::array();
            if (fix.line_ends_to_crlf)
                edits.push_back(whole_text_with_crlf(request.text(), encoding));
            for (const tavo::Edit& edit : fix.edits)
                edits.push_back(text_edit(request.text(), edit, encoding));
            actions.push_back({{"title", fix.title},
                               {"kind", "quickfix"},
                               {"diagnostics", json::array({diagnostic})},
                               {"isPreferred", fix.preferred},
                               {"edit", {{"changes", {{request.uri, edits}}}}}});
        }
    }
    return actions;
}

} // namespace tavo::lsp
