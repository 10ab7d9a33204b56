/*
 * Reads a whole file into a string in pieces of up to 64 KiB, with an optional size limit, and
 * returns how it went with errno kept for the caller.
 */
#include "file_bytes.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tavorun {

FileRead read_file_bytes(const std::string& path, uint64_t limit, std::string& bytes)
{
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FileRead::kCannotOpen;
    char buffer[1 << 16];
    FileRead result = FileRead::kRead;
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result = FileRead::kCannotRead;
            break;
        }
        if (n == 0)
            break;
        // Tested before the append, so `bytes` stays within the limit: with a limit of 65536, a
        // file of 65537 bytes can fill the first piece and then fail on the one byte left.
        if (limit > 0 && bytes.size() + static_cast<uint64_t>(n) > limit) {
            result = FileRead::kTooLarge;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    const int error_number = errno;
    close(fd);
    errno = error_number; // close leaves it as it was for the caller's message
    return result;
}

} // namespace tavorun
