/*
 * Applies console bytes and window scrolls to a ring of screen rows. write_char() sends shown
 * bytes through put_visible(), which calls line_feed() at a wrap, and that calls scroll_up() on
 * the bottom row. Cells are reached through index(), which turns a screen row into a stored one.
 */
#include "screen.h"

#include <algorithm>

namespace tavorun {

void Screen::write_char(uint8_t c)
{
    Cursor& at = cursors_[0];
    switch (c) {
    case 7: // BEL: a beep, nothing on the screen
        return;
    case 8: // BS
        if (at.column != 0)
            --at.column;
        return;
    case 9: // TAB: DOS expands it to blanks
        // At least one blank is written: column 8 goes to 16, and column 79 wraps to 0, which also
        // ends the loop.
        do
            put_visible(' ');
        while (at.column % 8 != 0);
        return;
    case 10: line_feed(); return;
    case 13: at.column = 0; return;
    default: put_visible(c);
    }
}

void Screen::put_visible(uint8_t c)
{
    Cursor& at = cursors_[0];
    // Row 2, column 85 gives cell 245, which is row 3, column 5.
    const int cell = at.row * kColumns + at.column; // as the BIOS counts
    if (cell < kRows * kColumns)
        cells_[index(cell / kColumns, cell % kColumns)].character = c;
    ++at.column; // a byte, as in the BIOS: a cursor far right wraps at 256
    if (at.column == kColumns) {
        at.column = 0;
        line_feed();
    }
}

void Screen::line_feed()
{
    Cursor& at = cursors_[0];
    if (at.row == kRows - 1) {
        // The line that comes in keeps the attribute of the cell at the cursor.
        uint8_t attribute = cells_[index(at.row, std::min<int>(at.column, kColumns - 1))].attribute;
        scroll_up(1, attribute, 0, 0, kRows - 1, kColumns - 1);
    } else {
        ++at.row;
    }
}

void Screen::scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right)
{
    bottom = std::min(bottom, kRows - 1);
    right = std::min(right, kColumns - 1);
    if (top > bottom || left > right)
        return;
    int height = bottom - top + 1;
    // With lines equal to the height, no row has a source inside the window, so the loop below
    // blanks all of it.
    if (lines == 0 || lines > height)
        lines = height;
    if (top == 0 && left == 0 && bottom == kRows - 1 && right == kColumns - 1 && lines < height) {
        scrolls_ += static_cast<uint64_t>(lines);
        // Moved before the blanking because index() depends on it: from 24, one line gives 0, and
        // the bottom row reuses stored row 24, the old top.
        first_row_ = (first_row_ + lines) % kRows;
        for (int row = kRows - lines; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column)
                cells_[index(row, column)] = Cell{' ', attribute};
        return;
    }
    // Going downwards reads each source row before it is overwritten.
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            Cell& cell = cells_[index(row, column)];
            if (row + lines <= bottom) {
                cell = cells_[index(row + lines, column)];
            } else {
                cell.character = ' ';
                cell.attribute = attribute;
            }
        }
    }
}

std::string Screen::dump_row(int row) const
{
    std::string line;
    for (int column = 0; column < kColumns; ++column)
        line.push_back(static_cast<char>(char_at(row, column)));
    // For an all-blank row the search gives npos, and npos + 1 is 0, so everything is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    return line;
}

std::string Screen::dump() const
{
    std::string text;
    for (int row = 0; row < kRows; ++row)
        text += dump_row(row) + "\r\n";
    return text;
}

} // namespace tavorun
