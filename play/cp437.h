// Text between the page and the compiler. The compiler and the programs work
// in bytes, as DOS did; the page works in Unicode. Every byte from 0 to 127
// is the ASCII character of that code (control characters included) and
// every byte from 128 to 255 is the character that code page 437 (the IBM PC
// character set) shows for it, so that box drawing and accented letters come
// out as they looked on the screen. The mapping is glibc's iconv "CP437".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace play {

// Bytes as UTF-8 text; every byte has a character, so this never fails.
std::string bytes_to_utf8(std::string_view bytes);

struct Unmappable {
    std::string character; // the character itself, as UTF-8
    long line = 1;         // 1-based, counting LF
};

// UTF-8 text as bytes. A character that code page 437 does not have is
// reported instead (the first one), with its line.
std::optional<std::string> utf8_to_bytes(std::string_view text, Unmappable& bad);

} // namespace play
