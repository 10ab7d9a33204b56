// Whole files as bytes, and bytes made readable in a failed comparison:
// shared by every test suite.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace testing_support {

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Creates the file or replaces its contents.
inline void write_file(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Shows control bytes as escapes; a line feed also ends the shown line.
inline std::string visible(const std::string& bytes)
{
    std::ostringstream text;
    for (unsigned char c : bytes) {
        if (c == '\r')
            text << "\\r";
        else if (c == '\n')
            text << "\\n\n";
        else if (c < 32 || c >= 127)
            text << "\\x"
                 << "0123456789abcdef"[c >> 4] << "0123456789abcdef"[c & 15];
        else
            text << c;
    }
    return text.str();
}

} // namespace testing_support
