// Bytes shown as text. A program's output and a teacher's files are bytes
// (DOS programs write code page 437, a file written on Linux may be UTF-8):
// a difference shows them unambiguously, escaped as in C, so that CR, LF,
// a tab or a byte above 7Fh is seen for what it is. Names of files and
// folders show as they are where they are UTF-8, escaped where not. And
// the escapes each report format needs.
#pragma once

#include <string>
#include <string_view>

namespace tavotest {

// In double quotes, with \r, \n, \t, \\, \" and \xNN for every other byte
// below 20h or above 7Eh: "Too big.\r\n".
std::string shown_bytes(std::string_view bytes);

// The name as it is, but with \xNN for bytes that are no UTF-8 and for
// control characters (a line feed in a folder's name).
std::string shown_name(std::string_view bytes);

// The same for text of several lines (messages): line feeds stay.
std::string shown_lines(std::string_view bytes);

// Whether the bytes are UTF-8 text (no overlong forms, no surrogates).
bool valid_utf8(std::string_view bytes);

// Columns the UTF-8 text takes on a terminal (one per character).
size_t text_width(std::string_view text);

// The text padded with blanks to `width` columns.
std::string padded(std::string_view text, size_t width);

// For XML and HTML, in text and in attributes: &, <, >, " and '.
std::string markup_escaped(std::string_view text);

// A JSON string literal, quotes included.
std::string json_string(std::string_view text);

// A CSV field (RFC 4180): quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);

} // namespace tavotest
