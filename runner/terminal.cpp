/*
 * Sends a program's output to a file descriptor, unchanged when it is no terminal, otherwise
 * translated into UTF-8 glyphs and ANSI escape sequences. Output gathers in buffer_ and leaves
 * through flush(), which a full buffer, a line feed on a terminal, a cursor or window update and
 * the destructor call. The Screen handed in is just read: it gives the cursor position and the
 * characters to repaint. After a failed write, later output is dropped and the first error number
 * is kept.
 */
#include "terminal.h"

#include <cerrno>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace tavorun {

namespace {

// Code page 437 as the PC shows it: the glyphs of bytes 0 to 31 and 127 to 255.
const char* const kLowGlyphs[32] = {" ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
                                    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼"};
const char* const kHighGlyphs[129] = {
    "⌂", "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å", "É", "æ", "Æ", "ô", "ö",
    "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ", "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬",
    "½", "¼", "¡", "«", "»", "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐", "└",
    "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧", "╨", "╤", "╥", "╙", "╘", "╒", "╓",
    "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀", "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞",
    "φ", "ε", "∩", "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", " "};

constexpr size_t kFlushSize = 1 << 16;

} // namespace

Terminal::Terminal(int fd) : fd_(fd), is_terminal_(isatty(fd) == 1), newline_returns_(false)
{
    termios modes{};
    // ONLCR takes effect only while OPOST is on, so both bits must be set before a line feed is
    // taken to return to column 0.
    if (is_terminal_ && tcgetattr(fd, &modes) == 0)
        newline_returns_ = (modes.c_oflag & OPOST) && (modes.c_oflag & ONLCR);
}

Terminal::~Terminal() { flush(); }

void Terminal::program_byte(uint8_t c, const Screen& screen)
{
    // Away from a terminal nothing is translated and a line feed does not flush; bytes leave in
    // blocks of 65536.
    if (!is_terminal_) {
        buffer_.push_back(static_cast<char>(c));
        if (buffer_.size() >= kFlushSize)
            flush();
        return;
    }
    // These bytes keep their control effect. Other bytes below 32 are drawn, so an ESC (27)
    // written by the program appears as a left arrow and starts no escape sequence.
    switch (c) {
    case 7:
    case 8:
    case 9:
    case 13: buffer_.push_back(static_cast<char>(c)); break;
    case 10:
        buffer_.push_back('\n');
        // DOS moves straight down; a terminal that also returns to column 0
        // is sent back to the column the cursor keeps.
        if (newline_returns_ && screen.cursor().column != 0 && screen.cursor().column < Screen::kColumns)
            put(("\x1b[" + std::to_string(screen.cursor().column + 1) + "G").c_str());
        break;
    default: put_glyph(c);
    }
    if (c == 10 || buffer_.size() >= 4096)
        flush();
}

void Terminal::put_glyph(uint8_t c)
{
    // Bytes 32 to 126 are the same in UTF-8. The high table starts at 127, so byte 128 takes entry
    // 1, "Ç".
    if (c < 32)
        put(kLowGlyphs[c]);
    else if (c >= 127)
        put(kHighGlyphs[c - 127]);
    else
        buffer_.push_back(static_cast<char>(c));
}

void Terminal::cursor_moved(const Screen& screen)
{
    if (!is_terminal_)
        return;
    move_to(screen.cursor());
    flush();
}

void Terminal::move_to(Screen::Cursor at)
{
    if (at.row >= Screen::kRows || at.column >= Screen::kColumns)
        return; // hidden
    // Screen positions count from 0 and the escape sequence from 1: row 0, column 4 becomes "1;5".
    put(("\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.column + 1) + "H").c_str());
}

void Terminal::window_changed(const Screen& screen, int top, int left, int bottom, int right)
{
    if (!is_terminal_)
        return;
    // Clipped to the last row and column, so that the loops below do not ask the screen for cells
    // past its edge.
    if (bottom > Screen::kRows - 1)
        bottom = Screen::kRows - 1;
    if (right > Screen::kColumns - 1)
        right = Screen::kColumns - 1;
    bool blank = true;
    for (int row = top; row <= bottom && blank; ++row)
        for (int column = left; column <= right && blank; ++column)
            blank = screen.char_at(row, column) == ' ';
    // The short clear sequence erases the whole terminal, so it stands in just for a blank window
    // that covers the full screen. A smaller blank window is painted with spaces.
    if (blank && top == 0 && left == 0 && bottom == Screen::kRows - 1 && right == Screen::kColumns - 1) {
        put("\x1b[2J");
    } else {
        for (int row = top; row <= bottom; ++row) {
            move_to(Screen::Cursor{static_cast<uint8_t>(row), static_cast<uint8_t>(left)});
            for (int column = left; column <= right; ++column)
                put_glyph(screen.char_at(row, column));
        }
    }
    // Painting leaves the terminal's cursor after the last glyph, so it goes back to where the
    // screen has it.
    move_to(screen.cursor());
    flush();
}

void Terminal::write_text(const std::string& text)
{
    buffer_ += text;
    flush();
}

std::string Terminal::error() const { return std::strerror(error_number_); }

void Terminal::put(const char* text) { buffer_ += text; }

void Terminal::flush()
{
    size_t done = 0;
    while (done < buffer_.size() && !failed_) {
        ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that accepts 0 bytes counts as a failure too, or the loop would never end; errno
        // says nothing then, so ENOSPC stands in.
        if (n <= 0) {
            failed_ = true;
            error_number_ = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // Emptied after a failure as well, so that output which can no longer be written does not pile
    // up.
    buffer_.clear();
}

} // namespace tavorun
