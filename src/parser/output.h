// The output file: a buffered binary stream with fast number formatting
// that remembers whether every byte reached the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>

constexpr char EOL[] = "\r\n";

class COutStream {
public:
    COutStream();
    ~COutStream();
    COutStream(const COutStream&) = delete;
    COutStream& operator=(const COutStream&) = delete;

    // Creates the file or empties an existing one.
    void Open(const char* filename);
    void Close();
    void Flush();
    // True when the file could not be created or a write failed.
    bool Failed() const { return failed; }

    void Write(const char* text, std::size_t length)
    {
        if (length > CAPACITY - used) {
            Flush();
            if (length > CAPACITY) {
                WriteThrough(text, length);
                return;
            }
        }
        std::memcpy(buffer + used, text, length);
        used += length;
    }
    template <std::size_t N>
    COutStream& operator<<(const char (&text)[N])
    {
        Write(text, N - 1);
        return *this;
    }
    COutStream& operator<<(long value);

private:
    static constexpr std::size_t CAPACITY = 1 << 17;
    void WriteThrough(const char* text, std::size_t length);

    std::FILE* file = nullptr;
    char* buffer;
    std::size_t used = 0;
    bool failed = false;
};
