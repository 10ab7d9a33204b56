// A whole file read as bytes, for the sources and data files that the
// tools running TAVO programs are given.
#pragma once

#include <cstdint>
#include <string>

namespace tavorun {

enum class FileRead {
    kRead,
    kCannotOpen, // errno tells why
    kCannotRead, // opened, but a read failed (errno tells why)
    kTooLarge,   // more than the limit
};

// Reads the file at `path` into `bytes`; at most `limit` bytes (0: no limit).
FileRead read_file_bytes(const std::string& path, uint64_t limit, std::string& bytes);

} // namespace tavorun
