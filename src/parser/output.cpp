#include "parser/output.h"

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
    if (file)
        std::setvbuf(file, nullptr, _IONBF, 0); // this class does the buffering
}

void COutStream::Close()
{
    Flush();
    if (file) {
        if (std::fclose(file) != 0)
            failed = true;
        file = nullptr;
    }
}

void COutStream::WriteThrough(const char* text, std::size_t length)
{
    if (file && std::fwrite(text, 1, length, file) != length)
        failed = true;
}

// Hands the buffer to the file and the file's own buffer to the system, so
// that what was generated is in the file even if the process ends next.
void COutStream::Flush()
{
    if (used > 0)
        WriteThrough(buffer, used);
    used = 0;
    if (file && std::fflush(file) != 0)
        failed = true;
}

COutStream& COutStream::operator<<(long value)
{
    char digits[24];
    char* end = digits + sizeof digits;
    char* p = end;
    // Work with the magnitude as unsigned so that the most negative value is safe.
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        *--p = '-';
    Write(p, static_cast<std::size_t>(end - p));
    return *this;
}
