#include "parser/output.h"

namespace {

// "00" to "99", so that two digits cost one division.
struct TDigitPairs {
    char text[200];
    constexpr TDigitPairs() : text()
    {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
};
constexpr TDigitPairs digit_pairs;

} // namespace

char* put_decimal(char* p, long v)
{
    // The magnitude as unsigned, so that the most negative value is safe.
    unsigned long magnitude = static_cast<unsigned long>(v);
    if (v < 0) {
        *p++ = '-';
        magnitude = 0UL - magnitude;
    }
    // Label numbers are mostly small: count their digits without dividing.
    int length = magnitude < 10 ? 1 : magnitude < 100 ? 2 : magnitude < 1000 ? 3 : magnitude < 10000 ? 4 : 5;
    for (unsigned long rest = magnitude / 100000; rest > 0; rest /= 10)
        ++length;
    char* end = p + length;
    char* digit = end;
    while (magnitude >= 100) {
        digit -= 2;
        digit[0] = digit_pairs.text[2 * (magnitude % 100)];
        digit[1] = digit_pairs.text[2 * (magnitude % 100) + 1];
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        digit[-2] = digit_pairs.text[2 * magnitude];
        digit[-1] = digit_pairs.text[2 * magnitude + 1];
    } else {
        digit[-1] = static_cast<char>('0' + magnitude);
    }
    return end;
}

COutStream::COutStream() : buffer(new char[CAPACITY]) {}

COutStream::~COutStream()
{
    Close();
    delete[] buffer;
}

void COutStream::Open(const char* filename)
{
    Close();
    file = std::fopen(filename, "wb");
    failed = file == nullptr;
    stopped = false;
    if (file)
        std::setvbuf(file, nullptr, _IONBF, 0); // this class does the buffering
}

void COutStream::OpenMemory(std::string* text)
{
    Close();
    memory = text;
    failed = false;
}

void COutStream::Close()
{
    Flush();
    memory = nullptr;
    if (file) {
        if (std::fclose(file) != 0)
            failed = true;
        file = nullptr;
    }
}

void COutStream::MapLines(const char* from, const char* to)
{
    for (const char* p = from; p != to; ++p)
        if (*p == '\n')
            line_map->push_back(source_line);
}

void COutStream::Write(const char* text, std::size_t length)
{
    if (line_map && !stopped)
        MapLines(text, text + length);
    while (length > 0) {
        if (used == CAPACITY)
            Flush();
        const std::size_t piece = length < CAPACITY - used ? length : CAPACITY - used;
        std::memcpy(buffer + used, text, piece);
        used += piece;
        text += piece;
        length -= piece;
    }
}

// Hands the buffer to the file, so that what was generated is there even if
// the process ends next.
void COutStream::Flush()
{
    if (used > 0 && !stopped && memory)
        memory->append(buffer, used);
    else if (used > 0 && !stopped && file && std::fwrite(buffer, 1, used, file) != used)
        failed = true;
    used = 0;
}

void COutStream::Stop()
{
    Flush();
    stopped = true;
}
