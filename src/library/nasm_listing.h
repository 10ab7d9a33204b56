// Reading the listing nasm writes beside an image (`nasm -f bin -l LIST`):
// which NAS line put its bytes where.
//
// A listing line is the NAS line's number (6 wide, wider past 999999), the
// offset of its first byte (8 hex digits) and its bytes in hex, then the
// line's text from a fixed column. Long data continues on further lines with
// the same number and no text; a macro's lines carry the numbers of the
// macro's own lines and a nesting mark; messages start with asterisks. Only
// the offsets are trusted for sizes: a line's bytes run to the next offset,
// which holds for every way nasm writes bytes (hex, <rep N>, ?? for reserved
// space, [relocated] values).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tavo {

struct ListingLine {
    long nas_line = 0;        // 1-based line of the NAS text; a macro's lines count to the line that used it
    bool has_bytes = false;   // the line put bytes into the image
    std::uint32_t offset = 0; // where, in the section, its first byte went
    std::string_view text;    // the NAS line's text; empty for continuations and messages
};

// The lines of `listing` that come from the NAS text, in the listing's
// order; everything else (messages, anything unreadable) is left out.
std::vector<ListingLine> read_listing(std::string_view listing);

} // namespace tavo
