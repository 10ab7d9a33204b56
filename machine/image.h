// Loading a DOS .COM program into the one 64 KiB segment it runs in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavorun {

constexpr uint32_t kSegmentSize = 0x10000;
constexpr uint16_t kLoadOffset = 0x100;                      // the image starts behind the PSP
constexpr size_t kMaxImageSize = kSegmentSize - kLoadOffset; // 65280 bytes
// DOS starts a .COM program with SP = FFFEh; FFFCh keeps the program's
// dword pushes aligned, which no program can tell apart (both hold a zero
// word on top, so a plain RET jumps to the INT 20h at offset 0).
constexpr uint16_t kInitialSp = 0xFFFC;

// Reads the file at `path`. Refuses what cannot be a .COM image: anything
// but a regular file (a directory, a FIFO, a device), a file that cannot be
// read, an empty one and one larger than kMaxImageSize. On failure `error`
// holds a message that names the file.
bool read_com_image(const std::string& path, std::vector<uint8_t>& image, std::string& error);

// The segment as DOS lays it out for a .COM program: the PSP at offset 0
// (INT 20h in its first two bytes, the top of memory, an empty command tail),
// the image at 100h and a zero word on top of the stack at kInitialSp.
std::vector<uint8_t> build_segment(const std::vector<uint8_t>& image, uint16_t segment);

} // namespace tavorun
