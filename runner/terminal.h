// The program's standard output. Elsewhere than on a terminal it is the
// plain byte stream the program writes. On a terminal the screen services
// become visible: cursor moves and cleared windows are sent as ANSI escape
// sequences, and bytes that DOS shows as code page 437 glyphs are sent as
// their UTF-8 text.
#pragma once

#include <cstdint>
#include <string>

#include "screen.h"

namespace tavorun {

class Terminal {
public:
    explicit Terminal(int fd);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool is_terminal() const { return is_terminal_; }

    // A byte the program wrote (or DOS echoed); `screen` already shows it.
    void program_byte(uint8_t c, const Screen& screen);
    // The BIOS cursor of the active page was set.
    void cursor_moved(const Screen& screen);
    // A window of the screen was scrolled or cleared (INT 10h function 06h).
    void window_changed(const Screen& screen, int top, int left, int bottom, int right);

    // Text of the runner itself, e.g. the final screen.
    void write_text(const std::string& text);
    void flush();
    bool write_failed() const { return failed_; }
    // Why the first write failed ("Broken pipe").
    std::string error() const;

private:
    void put(const char* text);
    void put_glyph(uint8_t c);
    void move_to(Screen::Cursor at);

    int fd_;
    bool is_terminal_;
    bool newline_returns_; // the terminal turns LF into CR LF
    bool failed_ = false;
    int error_number_ = 0;
    std::string buffer_;
};

} // namespace tavorun
