#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <system_error>
#include <unistd.h>

#include "terminal_guard.h"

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

constexpr size_t kFlushSize = 1 << 16; // of the plain stream

bool screen_is_blank(const Screen& screen)
{
    for (int row = 0; row < Screen::kRows; ++row)
        for (int column = 0; column < Screen::kColumns; ++column)
            if (screen.char_at(row, column) != ' ')
                return false;
    return true;
}

} // namespace

Terminal::Terminal(int fd, const Screen& screen) : fd_(fd), screen_(screen), is_terminal_(isatty(fd) == 1)
{
    shown_.fill(' ');
}

Terminal::Terminal(std::string& sink, const Screen& screen, uint64_t cap)
    : fd_(-1), sink_(&sink), cap_(cap), screen_(screen), is_terminal_(false)
{
}

Terminal::Terminal(std::function<void(std::string_view)> stream, const Screen& screen, uint64_t cap)
    : fd_(-1), stream_(std::move(stream)), cap_(cap), screen_(screen), is_terminal_(false)
{
}

Terminal::~Terminal() { finish(false); }

Terminal::ScreenChange::ScreenChange(Terminal& terminal) : terminal_(terminal)
{
    if (terminal_.is_terminal_)
        terminal_.mutex_.lock();
}

Terminal::ScreenChange::~ScreenChange()
{
    if (!terminal_.is_terminal_)
        return;
    terminal_.frame_due();
    terminal_.mutex_.unlock();
}

void Terminal::program_byte(uint8_t c)
{
    ScreenChange change(*this);
    ++program_bytes_;
    if (cap_ > 0 && program_bytes_ > cap_) {
        capped_ = true;
        return;
    }
    if (!is_terminal_) {
        buffer_.push_back(static_cast<char>(c));
        at_line_start_ = c == '\n';
        if (buffer_.size() >= kFlushSize || (stream_ && c == '\n'))
            send();
        return;
    }
    if (c == 7) { // the beep, which the screen does not keep: at once, after what came before
        draw_frame();
        buffer_.push_back('\a');
        send();
    }
}

void Terminal::screen_changed() { ScreenChange change(*this); }

void Terminal::flush()
{
    if (!is_terminal_) {
        send();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    draw_frame();
}

// Under mutex_: the screen changed. The frame thread draws it at once if no
// frame was drawn in the last kFrame, else at the end of that frame.
void Terminal::frame_due()
{
    if (frame_is_due_)
        return;
    frame_is_due_ = true;
    if (!frames_.joinable() && !no_frame_thread_) {
        try {
            frames_ = std::thread(&Terminal::draw_frames, this);
        } catch (const std::system_error&) {
            no_frame_thread_ = true;
        }
    }
    if (no_frame_thread_)
        draw_frame();
    else
        frame_wanted_.notify_one();
}

void Terminal::draw_frames()
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    for (;;) {
        frame_wanted_.wait(lock, [this]() { return frame_is_due_ || frames_stop_; });
        if (!frames_stop_)
            frame_wanted_.wait_until(lock, last_frame_ + kFrame, [this]() { return frames_stop_; });
        if (frames_stop_)
            return; // finish() draws the last frame
        if (frame_is_due_)
            draw_frame();
    }
}

void Terminal::stop_frames()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        frames_stop_ = no_frame_thread_ = true;
    }
    if (!frames_.joinable())
        return;
    frame_wanted_.notify_one();
    frames_.join();
}

// Under mutex_ (or with no frame thread).
void Terminal::draw_frame()
{
    if (!failed_)
        draw();
    send();
    frame_is_due_ = false;
    last_frame_ = Clock::now();
}

void Terminal::draw()
{
    winsize size{};
    int rows = Screen::kRows, columns = Screen::kColumns; // a terminal that does not say
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        rows = size.ws_row;
        columns = size.ws_col;
    }
    uint64_t lines = screen_.scrolls() - scrolls_seen_;
    scrolls_seen_ = screen_.scrolls();
    bool fresh = !entered_ || rows != terminal_rows_ || columns != terminal_columns_;
    if (fresh) {
        terminal_rows_ = rows;
        terminal_columns_ = columns;
        enter();
    } else if (lines > 0 && lines < static_cast<uint64_t>(rows_shown_)) {
        scroll_copy(static_cast<int>(lines));
    }
    bool moved = follow_cursor();
    bool shown_blank = std::all_of(shown_.begin(), shown_.end(), [](uint8_t c) { return c == ' '; });
    if (fresh || moved || (!shown_blank && screen_is_blank(screen_)))
        redraw_all(); // a clear screen: one erase instead of blanks
    for (int row = 0; row < rows_shown_; ++row)
        for (int column = 0; column < columns_shown_; ++column)
            if (shown_[cell(row, column)] != screen_.char_at(top_ + row, column))
                draw_cell(row, column);
    place_cursor();
}

// Into the alternate screen, or again after the terminal's size changed:
// line wrap off, and the scrolling region as high as the rows shown; a
// terminal smaller than the screen keeps its last row for a note.
void Terminal::enter()
{
    if (!entered_) {
        buffer_ += "\x1b[?1049h\x1b[?7l";
        terminal_guard::screen_entered(fd_, true);
        entered_ = true;
    }
    bool small = terminal_rows_ < Screen::kRows || terminal_columns_ < Screen::kColumns;
    rows_shown_ = std::min(Screen::kRows, small ? terminal_rows_ - 1 : terminal_rows_);
    columns_shown_ = std::min(Screen::kColumns, terminal_columns_);
    top_ = 0;
    if (rows_shown_ > 0)
        buffer_ += "\x1b[1;" + std::to_string(rows_shown_) + "r";
}

// On a terminal with fewer rows than the screen, the rows shown follow the
// cursor, so that what the program writes and reads stays in sight. True
// when they moved.
bool Terminal::follow_cursor()
{
    if (rows_shown_ <= 0 || rows_shown_ >= Screen::kRows)
        return false;
    Screen::Cursor at = screen_.cursor();
    int row = (at.row * Screen::kColumns + at.column) / Screen::kColumns;
    if (row >= Screen::kRows)
        return false; // not on the screen
    int top = std::clamp(top_, row - rows_shown_ + 1, row);
    bool moved = top != top_;
    top_ = top;
    return moved;
}

void Terminal::redraw_all()
{
    buffer_ += "\x1b[2J";
    shown_.fill(' ');
    cursor_ = Place{};
    if (rows_shown_ >= terminal_rows_)
        return;
    std::string note = "tavo-run: 80 x 25 screen, rows " + std::to_string(top_) + "-" +
                       std::to_string(top_ + std::max(rows_shown_, 1) - 1) + ", columns 0-" +
                       std::to_string(columns_shown_ - 1) + " shown";
    note.resize(std::min(note.size(), static_cast<size_t>(terminal_columns_ - 1)));
    buffer_ += "\x1b[" + std::to_string(terminal_rows_) + ";1H" + note;
}

// The screen scrolled up: so does the terminal's copy of it, within its
// scrolling region; what comes in at the bottom is drawn by the comparison.
void Terminal::scroll_copy(int lines)
{
    move_to(Place{rows_shown_ - 1, 0});
    for (int i = 0; i < lines; ++i)
        buffer_ += "\x1b"
                   "D"; // IND
    auto first = shown_.begin();
    std::copy(first + cell(lines, 0), first + cell(rows_shown_, 0), first);
    std::fill(first + cell(rows_shown_ - lines, 0), first + cell(rows_shown_, 0), ' ');
}

// Row `row` of the terminal, row top_ + `row` of the screen.
void Terminal::draw_cell(int row, int column)
{
    move_to(Place{row, column});
    uint8_t c = screen_.char_at(top_ + row, column);
    put_glyph(c);
    shown_[cell(row, column)] = c;
    cursor_.column = column + 1;
    if (cursor_.column >= terminal_columns_)
        cursor_ = Place{}; // at the right margin: not known
}

// The terminal's cursor where the BIOS shows it: at cell row * 80 + column,
// hidden beyond the screen or beyond what the terminal shows of it.
void Terminal::place_cursor()
{
    Screen::Cursor at = screen_.cursor();
    int index = at.row * Screen::kColumns + at.column;
    Place place{index / Screen::kColumns - top_, index % Screen::kColumns};
    bool visible = place.row >= 0 && place.row < rows_shown_ && place.column < columns_shown_;
    if (visible)
        move_to(place);
    if (visible == cursor_hidden_) {
        buffer_ += visible ? "\x1b[?25h" : "\x1b[?25l";
        cursor_hidden_ = !visible;
    }
}

void Terminal::move_to(Place at)
{
    if (cursor_ == at)
        return;
    buffer_ += "\x1b[" + std::to_string(at.row + 1) + ";" + std::to_string(at.column + 1) + "H";
    cursor_ = at;
}

void Terminal::put_glyph(uint8_t c) { buffer_ += glyph(c); }

std::string_view glyph(uint8_t c)
{
    static const std::array<char, 128> ascii = [] {
        std::array<char, 128> chars{};
        for (size_t i = 0; i < chars.size(); ++i)
            chars[i] = static_cast<char>(i);
        return chars;
    }();
    if (c < 32)
        return kLowGlyphs[c];
    if (c >= 127)
        return kHighGlyphs[c - 127];
    return std::string_view(&ascii[c], 1);
}

void Terminal::finish(bool show_final_screen)
{
    stop_frames();
    // The last frame, also of a run that ended before the frame thread drew
    // anything (the alternate screen is entered with the first frame); once
    // only, since the destructor finishes again.
    if (is_terminal_ && frame_is_due_ && !failed_)
        draw();
    frame_is_due_ = false;
    if (!entered_) {
        send();
        return;
    }
    draw();
    buffer_ += terminal_guard::kLeaveScreen;
    entered_ = false;
    if (show_final_screen) {
        int last = Screen::kRows - 1;
        while (last >= 0 && screen_.dump_row(last).empty())
            --last;
        for (int row = 0; row <= last; ++row) {
            for (uint8_t c : screen_.dump_row(row))
                put_glyph(c);
            buffer_ += "\r\n";
        }
    }
    send();
    terminal_guard::screen_entered(fd_, false);
    at_line_start_ = true;
}

void Terminal::write_text(const std::string& text)
{
    std::unique_lock<std::recursive_mutex> lock(mutex_, std::defer_lock);
    if (is_terminal_)
        lock.lock();
    buffer_ += text;
    if (!text.empty())
        at_line_start_ = text.back() == '\n';
    send();
}

std::string Terminal::error() const { return std::strerror(error_number_); }

void Terminal::send()
{
    if (stream_) {
        if (!buffer_.empty())
            stream_(buffer_);
        buffer_.clear();
        return;
    }
    if (sink_ != nullptr) {
        sink_->append(buffer_);
        buffer_.clear();
        return;
    }
    size_t done = 0;
    while (done < buffer_.size() && !failed_) {
        ssize_t n = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            failed_ = true;
            error_number_ = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    buffer_.clear();
}

} // namespace tavorun
