/*
 * Reads input from a descriptor byte by byte and, on a terminal, can take single keys without echo
 * while a line is being read. The constructor saves the terminal's modes in file-wide variables
 * that the signal handler shares, so they describe one terminal at a time. begin_line() and
 * end_line() bracket the changed modes, and next_key() translates the bytes that read_byte()
 * delivers.
 */
#include "console_input.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace tavorun {

namespace {

// The terminal's own modes, put back when a line is done and when a signal
// ends the runner in the middle of one.
termios saved_modes;
volatile sig_atomic_t modes_changed = 0;
int terminal_fd = -1;

// Sets the default action and raises the signal again, so the process still ends by that signal,
// but with the terminal put back first.
void restore_and_reraise(int signal_number)
{
    if (modes_changed)
        tcsetattr(terminal_fd, TCSANOW, &saved_modes);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

} // namespace

ConsoleInput::ConsoleInput(int fd) : fd_(fd), is_terminal_(isatty(fd) == 1)
{
    if (!is_terminal_)
        return;
    termios modes{};
    if (tcgetattr(fd, &modes) != 0) {
        is_terminal_ = false;
        return;
    }
    erase_key_ = modes.c_cc[VERASE];
    end_key_ = modes.c_cc[VEOF];
    saved_modes = modes;
    terminal_fd = fd;
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        std::signal(s, restore_and_reraise);
}

ConsoleInput::~ConsoleInput() { end_line(); }

void ConsoleInput::begin_line(bool key_by_key)
{
    if (!is_terminal_ || !key_by_key || raw_)
        return;
    termios modes = saved_modes;
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    // Set before the modes change: a signal arriving between the two steps would otherwise leave
    // the terminal without echo.
    modes_changed = 1;
    raw_ = tcsetattr(fd_, TCSANOW, &modes) == 0;
}

void ConsoleInput::end_line()
{
    if (!raw_)
        return;
    tcsetattr(fd_, TCSANOW, &saved_modes);
    modes_changed = 0;
    raw_ = false;
}

int ConsoleInput::next_key()
{
    int c = read_byte();
    if (skip_line_feed_) {
        skip_line_feed_ = false;
        if (c == '\n')
            c = read_byte();
    }
    if (raw_) {
        // A key code of 0 counts as no key set, so a zero byte in the input passes through as
        // data.
        if (erase_key_ != 0 && c == erase_key_)
            return 8;
        if (end_key_ != 0 && c == end_key_)
            return kEnd;
    }
    return c;
}

int ConsoleInput::read_byte()
{
    if (next_ < block_.size())
        return block_[next_++];
    if (at_end_ && !is_terminal_)
        return kEnd; // a terminal may give more after its end key
    // A terminal is read one byte at a time, so nothing typed ahead waits in block_ when the modes
    // change.
    block_.resize(is_terminal_ ? 1 : 1 << 16);
    for (;;) {
        ssize_t n = read(fd_, block_.data(), block_.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            at_end_ = true;
            block_.clear();
            next_ = 0;
            return kEnd;
        }
        block_.resize(static_cast<size_t>(n));
        next_ = 1;
        return block_[0];
    }
}

} // namespace tavorun
