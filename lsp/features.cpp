/*
 * Translates places between the compiler's lines and columns and the editor's positions, going
 * through the document's text and the client's encoding.
 */
#include "features.h"

namespace tavo::lsp {

tavo::Position Request::position() const
{
    std::size_t offset = text().offset(position_of(member(params, "position")), client.encoding);
    // Only the line needs one added; the column is used as it comes.
    return {text().line_of_offset(offset) + 1, text().column_of_offset(offset)};
}

TextPosition editor_position(const Text& text, tavo::Position at, Encoding encoding)
{
    return ColumnCursor(text, encoding).position(at.line, at.column);
}

json range_of(const Text& text, tavo::Position start, long length, Encoding encoding)
{
    ColumnCursor cursor(text, encoding);
    TextPosition begin = cursor.position(start.line, start.column);
    // The end is exclusive: column 5 with length 3 ends at column 8.
    return range_json(begin, cursor.position(start.line, start.column + length));
}

json location_of(const std::string& uri, const Text& text, tavo::Position start, long length, Encoding encoding)
{
    return {{"uri", uri}, {"range", range_of(text, start, length, encoding)}};
}

} // namespace tavo::lsp
