#include "image.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavorun {

namespace {

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// Empty for a regular file; otherwise why it cannot be a program.
std::string not_regular(const struct stat& st, const std::string& path)
{
    if (S_ISREG(st.st_mode))
        return "";
    const char* kind = S_ISDIR(st.st_mode)                          ? "a directory"
                       : S_ISFIFO(st.st_mode)                       ? "a FIFO"
                       : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                       : S_ISSOCK(st.st_mode)                       ? "a socket"
                                                                    : "not a regular file";
    return quoted(path) + " is " + kind + ", not a .COM program";
}

} // namespace

bool read_com_image(const std::string& path, std::vector<uint8_t>& image, std::string& error)
{
    // A FIFO without a writer would block open() for ever, and opening a
    // device can have effects of its own: look before opening, and open
    // without blocking in case the file was replaced in between.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        error = "cannot open " + quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    error = not_regular(st, path);
    if (!error.empty())
        return false;
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    if (fstat(fd, &st) != 0)
        error = "cannot read " + quoted(path) + ": " + std::strerror(errno);
    else
        error = not_regular(st, path);
    if (!error.empty()) {
        close(fd);
        return false;
    }
    // Read one byte more than fits, so that an oversized file is recognised
    // without trusting its reported size (pipes and special files have none).
    image.assign(kMaxImageSize + 1, 0);
    size_t got = 0;
    while (got < image.size()) {
        ssize_t n = read(fd, image.data() + got, image.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = "cannot read " + quoted(path) + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    image.resize(got);
    if (got == 0) {
        error = quoted(path) + " is empty: not a .COM program";
        return false;
    }
    if (got > kMaxImageSize) {
        error = quoted(path) + " holds more than 65280 bytes: too large for a .COM program";
        return false;
    }
    return true;
}

std::vector<uint8_t> build_segment(const std::vector<uint8_t>& image, uint16_t segment)
{
    std::vector<uint8_t> mem(kSegmentSize, 0);
    mem[0x00] = 0xCD; // INT 20h: a jump or RET to offset 0 ends the program
    mem[0x01] = 0x20;
    uint16_t top = static_cast<uint16_t>(segment + kSegmentSize / 16); // first segment past the program
    mem[0x02] = static_cast<uint8_t>(top & 0xFF);
    mem[0x03] = static_cast<uint8_t>(top >> 8);
    mem[0x80] = 0;    // command tail: no arguments ...
    mem[0x81] = 0x0D; // ... ended by CR
    std::memcpy(mem.data() + kLoadOffset, image.data(), image.size());
    // The zero word on top of the stack (and the one above it, where DOS puts
    // its own), written over the last bytes of a very large image as DOS does.
    for (uint32_t offset = kInitialSp; offset < kSegmentSize; ++offset)
        mem[offset] = 0;
    return mem;
}

} // namespace tavorun
