// The output file: a buffered binary stream with fast number formatting
// that remembers whether every byte reached the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

constexpr char EOL[] = "\r\n";

// Writes v in decimal at p and returns the end.
char* put_decimal(char* p, long v);

class COutStream {
public:
    // No generated line is longer than this; a CLine may write this much unchecked.
    static constexpr std::size_t MAX_LINE = 256;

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
    // Writes out what is buffered; every later byte is dropped.
    void Stop();

    void Write(const char* text, std::size_t length);

    // Room for one line at the end of the buffer, and the line's end once written.
    char* Reserve()
    {
        if (CAPACITY - used < MAX_LINE)
            Flush();
        return buffer + used;
    }
    void Commit(char* end) { used = static_cast<std::size_t>(end - buffer); }

private:
    static constexpr std::size_t CAPACITY = 1 << 17;

    std::FILE* file = nullptr;
    char* buffer;
    std::size_t used = 0;
    bool failed = false;
    bool stopped = false;
};

// One generated line (of at most MAX_LINE bytes), assembled in place in the
// output buffer: CLine(out) << "PUSH DWORD " << value << EOL;
class CLine {
public:
    explicit CLine(COutStream& stream) : out(stream), p(stream.Reserve()) {}
    ~CLine() { out.Commit(p); }
    CLine(const CLine&) = delete;
    CLine& operator=(const CLine&) = delete;

    CLine& operator<<(std::string_view text)
    {
        std::memcpy(p, text.data(), text.size());
        p += text.size();
        return *this;
    }
    CLine& operator<<(long value)
    {
        p = put_decimal(p, value);
        return *this;
    }

private:
    COutStream& out;
    char* p;
};
