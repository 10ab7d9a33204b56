/*
 * Converts both ways through one glyph table: bytes from 128 up become the text tavorun::glyph
 * gives, and the way back searches a map inverted from that same function. Bytes below 128 bypass
 * it in both directions.
 */
#include "text.h"

#include <cstdint>
#include <map>

#include "machine/terminal.h"

namespace tavodap {

namespace {

// The length of the UTF-8 sequence that starts with `lead`; 1 for a byte
// that starts none (it is then taken alone).
std::size_t sequence_length(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    // 0xF5 and above get here too and yield 1.
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    return lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
}

const std::map<std::string_view, char>& high_bytes()
{
    // Built on the first call; its keys are views, so the glyph texts must outlive it.
    static const std::map<std::string_view, char> bytes = [] {
        std::map<std::string_view, char> table;
        for (int c = 128; c < 256; ++c) {
            const std::string_view text = tavorun::glyph(static_cast<uint8_t>(c));
            // ASCII never reaches the lookup; should two bytes share a glyph, emplace keeps the
            // lower.
            if (text.size() > 1)
                table.emplace(text, static_cast<char>(c));
        }
        return table;
    }();
    return bytes;
}

} // namespace

std::string bytes_to_utf8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 128)
            text.push_back(c);
        else
            text += tavorun::glyph(byte);
    }
    return text;
}

bool utf8_to_bytes(std::string_view text, std::string& bytes, std::string& bad)
{
    bytes.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 128) {
            bytes.push_back(text[i++]);
            continue;
        }
        // substr stops at the text's end, so a final lone 0xC3 gives a one-byte view, which no key
        // matches.
        const std::string_view character = text.substr(i, sequence_length(lead));
        const auto byte = high_bytes().find(character);
        if (byte == high_bytes().end()) {
            // `bytes` keeps what was converted before this character.
            bad = std::string(character);
            return false;
        }
        bytes.push_back(byte->second);
        i += character.size();
    }
    return true;
}

} // namespace tavodap
