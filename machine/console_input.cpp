/*
 * Hands out input one byte at a time from a descriptor or from memory. Both sources go through
 * read_byte(), which refills block_ once it is used up; next_key() adds the skipping of a line
 * feed and, while raw_ is set, the special keys. The destructor calls end_line(), so modes still
 * switched are put back.
 */
#include "console_input.h"

#include <cerrno>
#include <unistd.h>

#include "terminal_guard.h"

namespace tavorun {

ConsoleInput::ConsoleInput(int fd) : fd_(fd), is_terminal_(isatty(fd) == 1)
{
    if (!is_terminal_)
        return;
    termios modes{};
    // Modes that cannot be read could not be restored either, so the input is treated as
    // redirected.
    if (tcgetattr(fd, &modes) != 0) {
        is_terminal_ = false;
        return;
    }
    erase_key_ = modes.c_cc[VERASE];
    end_key_ = modes.c_cc[VEOF];
    saved_modes_ = modes;
    terminal_guard::keep_modes(fd, modes);
}

ConsoleInput::ConsoleInput(std::string_view bytes)
    : fd_(-1), is_terminal_(false), block_(bytes.begin(), bytes.end()), at_end_(true)
{
}

ConsoleInput::~ConsoleInput() { end_line(); }

void ConsoleInput::begin_line(bool key_by_key)
{
    if (!is_terminal_ || !key_by_key || raw_)
        return;
    termios modes = saved_modes_;
    modes.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    // The guard is told before the switch, and in end_line() after the restore, so a signal in
    // between finds the modes marked as changed.
    terminal_guard::modes_changed(true);
    raw_ = tcsetattr(fd_, TCSANOW, &modes) == 0;
}

void ConsoleInput::end_line()
{
    if (!raw_)
        return;
    tcsetattr(fd_, TCSANOW, &saved_modes_);
    terminal_guard::modes_changed(false);
    raw_ = false;
}

int ConsoleInput::next_key()
{
    int c = read_byte();
    // The LF is looked for only when the next key is wanted: reading on right after a CR would
    // block on a terminal.
    if (skip_line_feed_) {
        skip_line_feed_ = false;
        if (c == '\n')
            c = read_byte();
    }
    if (raw_) {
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
