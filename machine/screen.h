// The 80 x 25 text screen of the PC (video mode 3) as the BIOS keeps it:
// characters with attributes and a cursor for each display page. Page 0 is
// the active page: DOS console output and the visible screen use it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace tavorun {

class Screen {
public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    static constexpr int kPages = 8;
    static constexpr uint8_t kBlankAttribute = 0x07; // light grey on black

    struct Cursor {
        uint8_t row = 0;
        uint8_t column = 0;
    };

    Cursor cursor(int page) const { return cursors_[page_index(page)]; }
    void set_cursor(int page, Cursor at) { cursors_[page_index(page)] = at; }
    Cursor cursor() const { return cursors_[0]; }

    // Writes one byte as DOS console output does through the BIOS teletype:
    // BEL is not shown, BS moves left, TAB advances to the next multiple of 8,
    // LF moves straight down (the column stays), CR returns to column 0;
    // every other byte is shown at the cursor, which moves on, wraps after
    // column 79 and scrolls below row 24. As in the BIOS, the byte goes to
    // cell row * 80 + column of the page, so a cursor beyond column 79
    // writes on a later row, and beyond the last cell nothing is shown; such
    // a cursor wraps or scrolls only when it meets column 80 or row 24
    // exactly (its column, a byte, goes from 255 to 0).
    void write_char(uint8_t c);

    // BIOS INT 10h function 06h: scrolls the window up by `lines` (0 or more
    // than its height blank it) and fills the lines that come in with
    // `attribute`. Corners outside the screen are clipped to it.
    void scroll_up(int lines, uint8_t attribute, int top, int left, int bottom, int right);

    // How many lines the whole screen has scrolled up so far (a terminal
    // scrolls its copy by the difference instead of drawing it again).
    uint64_t scrolls() const { return scrolls_; }

    uint8_t char_at(int row, int column) const { return cells_[index(row, column)].character; }
    uint8_t attribute_at(int row, int column) const { return cells_[index(row, column)].attribute; }

    // The 25 rows, each without its trailing blanks and ended by CR LF.
    std::string dump() const;
    // One row without its trailing blanks.
    std::string dump_row(int row) const;

private:
    struct Cell {
        uint8_t character = ' ';
        uint8_t attribute = kBlankAttribute;
    };

    static int page_index(int page) { return page & (kPages - 1); }
    // The cell of row `row` (0 to 24), column `column` (0 to 79).
    size_t index(int row, int column) const
    {
        int stored = row + first_row_;
        if (stored >= kRows)
            stored -= kRows;
        return static_cast<size_t>(stored * kColumns + column);
    }
    void put_visible(uint8_t c);
    void line_feed();

    // The rows in a ring: every line feed at the bottom row scrolls the
    // whole screen, which moves the ring's first row instead of copying the
    // 2,000 cells (the bench/runner benchmark).
    std::array<Cell, kRows * kColumns> cells_{};
    int first_row_ = 0; // the row of cells_ shown at the top
    std::array<Cursor, kPages> cursors_{};
    uint64_t scrolls_ = 0;
};

} // namespace tavorun
