// Text between the program's bytes and the protocol's JSON strings. The
// compiler and the programs work in bytes, as DOS did; the protocol carries
// Unicode. Bytes below 128 are ASCII (control characters included) and each
// byte from 128 up is the character code page 437 shows for it, as on the
// program's screen.
#pragma once

#include <string>
#include <string_view>

namespace tavodap {

// Bytes as UTF-8 text; never fails.
std::string bytes_to_utf8(std::string_view bytes);

// UTF-8 text as bytes: false, with the first character that code page 437
// does not have in `bad`, when one stands in the text.
bool utf8_to_bytes(std::string_view text, std::string& bytes, std::string& bad);

} // namespace tavodap
