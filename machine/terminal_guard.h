// What tavo-run changes on a terminal, put back on every signal that ends
// the process: the input modes of a line read key by key, and the
// program's screen drawn in the terminal's alternate screen. The handlers
// are installed at the first change, for every signal whose default action
// ends the process and that is not ignored; they put the terminal back and
// let the signal end the process as it would have.
#pragma once

#include <termios.h>

namespace tavorun::terminal_guard {

// The modes of terminal `fd` to put back while `changed` is true.
void keep_modes(int fd, const termios& modes);
void modes_changed(bool changed);

// While `entered` is true, terminal `fd` shows the program's screen, which a
// signal leaves (kLeaveScreen).
void screen_entered(int fd, bool entered);

// Leaves the program's screen: scrolling region, line wrap and cursor as
// they were, and the terminal's own screen back.
constexpr char kLeaveScreen[] = "\x1b[r\x1b[?7h\x1b[?25h\x1b[?1049l";

} // namespace tavorun::terminal_guard
