// Every message of docs/messages.md has an anchor of its own, made from its
// heading ("E236 ; expected" is "e236-expected"), so that the numbers that
// stand for several messages still lead to the right one. Headings whose
// words are the same ("E574 ( expected", "E574 ) expected") get -1, -2, ...
// after the first, in the order of the message table, as GitHub numbers
// repeated headings.
#pragma once

#include <string>
#include <string_view>

#include "library/compiler.h"

namespace tavo {

// The heading's words in small letters, joined by single hyphens.
std::string anchor_of(std::string_view heading);

// The heading of the compiler's message in docs/messages.md: its code and
// its text, with NAME.NAS for the file name of message 104. Empty for a
// message that is not in the compiler's table.
std::string heading_of(const Diagnostic& d);

// The anchor of the compiler's message, or "" for one not in the table.
std::string message_anchor(const Diagnostic& d);

} // namespace tavo
