// The program's standard output. Elsewhere than on a terminal it is the
// plain byte stream the program writes. On a terminal it shows the
// program's 80 x 25 screen: drawn in the terminal's alternate screen at
// fixed places (cursor addressing, line wrap off), so that it looks the
// same on a terminal of any size; a smaller terminal shows the rows around
// the cursor and the columns from the left, and a note on its last row.
// Bytes that DOS shows as code page 437 glyphs are sent as their UTF-8
// text. When the run is over, the terminal's own screen comes back and
// shows the program's final screen.
// In memory (a run inside another program) it is the plain byte stream,
// kept in a string, up to a cap.
//
// On a terminal the screen is drawn in frames, at most kFramesPerSecond a
// second: a program that moves a ball with GOTOXY changes the screen far
// more often than anyone can see, and a drawing for each change made such
// a program several times slower on a terminal than with its output in a
// file (the bench/runner benchmark). A change is drawn in the next frame,
// by a thread of the terminal's own, so that the last frame is drawn also
// when the program goes quiet; what the program wrote is drawn at once
// before it reads input and when it ends, and so is the echo of each key.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "screen.h"

namespace tavorun {

class Terminal {
public:
    static constexpr int kFramesPerSecond = 60;

    // On a terminal the screen is drawn while the program changes it, so
    // it changes only while a ScreenChange lives: no frame shows half of a
    // change, and the next frame shows it. Elsewhere it does nothing.
    class ScreenChange {
    public:
        explicit ScreenChange(Terminal& terminal);
        ~ScreenChange();
        ScreenChange(const ScreenChange&) = delete;
        ScreenChange& operator=(const ScreenChange&) = delete;

    private:
        Terminal& terminal_;
    };

    Terminal(int fd, const Screen& screen);
    // Output kept in `sink`: the first `cap` bytes the program writes (0:
    // all of them); capped() tells that it wrote more.
    Terminal(std::string& sink, const Screen& screen, uint64_t cap);
    // Output handed to `stream` as the program writes it, a line at a time
    // (and what is pending at each flush), up to the same kind of cap: for
    // a tool that shows the output of a program it runs in pieces while it
    // runs (tavo-dap). `stream` is called on the thread that runs the
    // program.
    Terminal(std::function<void(std::string_view)> stream, const Screen& screen, uint64_t cap);
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    bool is_terminal() const { return is_terminal_; }

    // A byte the program wrote (or DOS echoed); the screen already shows it
    // (on a terminal, put there within a ScreenChange, which may still
    // live).
    void program_byte(uint8_t c);
    // The screen changed otherwise, e.g. the cursor was set: drawn in the
    // next frame. (A ScreenChange around the change does this itself.)
    void screen_changed();
    // Sends what is pending; on a terminal, draws the screen as it is now.
    void flush();

    // On a terminal: the terminal's own screen comes back, showing the rows
    // of the program's final screen down to its last text when
    // `show_final_screen`. Elsewhere: sends what is pending.
    void finish(bool show_final_screen);

    // Text of the runner itself, e.g. the final screen after --screen.
    void write_text(const std::string& text);
    // True when nothing was written yet or the last byte was a line feed.
    bool at_line_start() const { return at_line_start_; }

    bool write_failed() const { return failed_.load(std::memory_order_relaxed); }
    // In memory: the program wrote more than the cap.
    bool capped() const { return capped_; }
    // Why the first write failed ("Broken pipe").
    std::string error() const;
    // How many bytes the program has written (echoes included).
    uint64_t program_bytes() const { return program_bytes_; }

private:
    struct Place {
        int row = -1; // -1: not known
        int column = 0;
        bool operator==(const Place& other) const { return row == other.row && column == other.column; }
    };

    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kFrame = std::chrono::microseconds(1000000 / kFramesPerSecond);

    void frame_due();
    void draw_frames();
    void stop_frames();
    void draw_frame();
    void draw();
    void enter();
    bool follow_cursor();
    void redraw_all();
    void scroll_copy(int lines);
    void draw_cell(int row, int column);
    void place_cursor();
    void move_to(Place at);
    void put_glyph(uint8_t c);
    void send();

    int fd_;
    std::string* sink_ = nullptr;
    std::function<void(std::string_view)> stream_;
    uint64_t cap_ = 0;
    bool capped_ = false;
    const Screen& screen_;
    bool is_terminal_;
    std::atomic<bool> failed_{false};
    int error_number_ = 0;
    bool at_line_start_ = true;
    uint64_t program_bytes_ = 0;
    std::string buffer_;

    // The terminal's picture of the screen, as last drawn.
    bool entered_ = false;
    int terminal_rows_ = 0;
    int terminal_columns_ = 0;
    int rows_shown_ = Screen::kRows;
    int columns_shown_ = Screen::kColumns;
    int top_ = 0; // the first row of the screen shown
    // What the terminal shows, row by row of the terminal.
    std::array<uint8_t, Screen::kRows * Screen::kColumns> shown_{};
    static size_t cell(int row, int column) { return static_cast<size_t>(row * Screen::kColumns + column); }
    uint64_t scrolls_seen_ = 0; // of the screen, when last drawn
    Place cursor_;              // where the terminal's cursor is
    bool cursor_hidden_ = false;

    // The frames, on a terminal: mutex_ guards the screen and everything
    // above while the frame thread runs (recursive: a ScreenChange holds it
    // while the program's bytes are written).
    std::recursive_mutex mutex_;
    std::condition_variable_any frame_wanted_;
    std::thread frames_;
    bool no_frame_thread_ = false; // none could be started, or the run is over: every change is drawn at once
    bool frame_is_due_ = false;    // the screen changed since it was last drawn
    bool frames_stop_ = false;
    Clock::time_point last_frame_{};
};

// The UTF-8 text of the glyph the PC shows for byte `c` (code page 437).
std::string_view glyph(uint8_t c);

} // namespace tavorun
