// The program's standard input, read key by key for DOS buffered input.
// Redirected input is read in large blocks. A terminal is switched, while a
// line is read, to key-by-key input without its own echo, so that the echo
// DOS writes is the only one; its erase key reads as BS and its end-of-file
// key as the end of input. The terminal's modes are put back after each
// line, and by terminal_guard when a signal ends tavo-run during one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <termios.h>

namespace tavorun {

class ConsoleInput {
public:
    static constexpr int kEnd = -1;

    explicit ConsoleInput(int fd);
    // Input from memory: these bytes, then the end.
    explicit ConsoleInput(std::string_view bytes);
    ~ConsoleInput();
    ConsoleInput(const ConsoleInput&) = delete;
    ConsoleInput& operator=(const ConsoleInput&) = delete;

    bool is_terminal() const { return is_terminal_; }

    // While a line is read: `key_by_key` switches a terminal to key-by-key
    // input without its own echo (for a program whose echo is shown on that
    // terminal); otherwise the terminal keeps its line editing and echo.
    void begin_line(bool key_by_key);
    void end_line();
    // The next byte of input, or kEnd. After skip_line_feed(), a LF that comes
    // next is passed over: the second half of a CR LF line end.
    int next_key();
    void skip_line_feed() { skip_line_feed_ = true; }

private:
    int read_byte();

    int fd_;
    bool is_terminal_;
    bool skip_line_feed_ = false;
    bool raw_ = false;
    termios saved_modes_{}; // the terminal's own modes
    uint8_t erase_key_ = 0x7F;
    uint8_t end_key_ = 0x04;
    std::vector<uint8_t> block_;
    size_t next_ = 0;
    bool at_end_ = false;
};

} // namespace tavorun
