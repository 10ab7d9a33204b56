/*
 * Converts between code page 437 bytes and UTF-8 through iconv. Towards UTF-8, bytes from 128 up
 * are looked up in a table built on first use; towards bytes, pure ASCII text is returned as it is
 * and other text goes through a converter kept by each thread. When that converter stops, its
 * offset is turned into the character and line reported to the caller.
 */
#include "cp437.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <stdexcept>

namespace play {

namespace {

// One conversion descriptor per thread and direction: iconv_t keeps state.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from))
    {
        // iconv_open reports failure as -1, not null; throwing here also keeps the destructor from
        // closing it.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of `in`; on a character with no form in the target,
    // returns false with `stop` at its offset in `in`.
    bool convert(std::string_view in, std::string& out, size_t& stop)
    {
        // Back to the initial state: an earlier call may have stopped partway through its text.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        out.resize(in.size() * 4 + 16);
        char* in_ptr = const_cast<char*>(in.data());
        size_t in_left = in.size();
        char* out_ptr = out.data();
        size_t out_left = out.size();
        while (in_left > 0) {
            if (iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left) != static_cast<size_t>(-1))
                continue;
            if (errno == E2BIG) { // cannot happen with four bytes out per byte in
                size_t used = out.size() - out_left;
                out.resize(out.size() * 2);
                // The resize may have moved the text, so the pointer is made again from the count.
                out_ptr = out.data() + used;
                out_left = out.size() - used;
                continue;
            }
            // iconv leaves in_left at the start of what it could not convert: with 10 bytes in and
            // 4 left, stop is 6.
            stop = in.size() - in_left;
            return false;
        }
        out.resize(out.size() - out_left);
        return true;
    }

private:
    iconv_t cd_;
};

// The UTF-8 form of each byte, made once from iconv's table.
const std::array<std::string, 256>& utf8_of_byte()
{
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        Converter from_cp437("UTF-8", "CP437");
        for (int b = 0; b < 256; ++b) {
            char byte = static_cast<char>(b);
            size_t stop = 0;
            if (!from_cp437.convert(std::string_view(&byte, 1), t[static_cast<size_t>(b)], stop))
                throw std::runtime_error("iconv has no character for a code page 437 byte");
        }
        return t;
    }();
    return table;
}

// Lead byte 0xE2 gives 3; a stray continuation byte such as 0x80 gives 1.
size_t utf8_sequence_length(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

std::string bytes_to_utf8(std::string_view bytes)
{
    const auto& table = utf8_of_byte();
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 128)
            text += c;
        else
            text += table[b];
    }
    return text;
}

std::optional<std::string> utf8_to_bytes(std::string_view text, Unmappable& bad)
{
    bool ascii = true;
    for (char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 128;
    if (ascii)
        return std::string(text);

    thread_local Converter to_cp437("CP437", "UTF-8");
    std::string bytes;
    size_t stop = 0;
    if (to_cp437.convert(text, bytes, stop))
        return bytes;
    // A failed convert left input unread, so stop is inside text; substr stops at the end if the
    // last sequence is cut short.
    size_t length = utf8_sequence_length(static_cast<unsigned char>(text[stop]));
    bad.character = std::string(text.substr(stop, length));
    bad.line = 1;
    for (size_t i = 0; i < stop; ++i)
        bad.line += text[i] == '\n';
    return std::nullopt;
}

} // namespace play
