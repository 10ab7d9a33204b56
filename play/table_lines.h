// A table of tavo-run's (the trace table, the table of instructions) that
// it writes into a pipe, taken in whatever pieces it arrives, holding no
// more than the one line whose end has not come yet: its header, then rows,
// the line that says the record's limit was reached, and notes (lines
// starting with '#', such as the place of a runtime error, which the run's
// messages tell as well).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace play {

class TableLines {
public:
    // What became of a row.
    enum class Row { kTaken, kUnreadable, kNoRoom };

    // `name` is the table's for the messages ("trace table"); `take` gets
    // each row (without its '\n').
    TableLines(std::string name, std::string header, std::string limit_line, std::size_t longest,
               std::function<Row(std::string_view row)> take);
    // Hands on the rows the piece completes; once the record ends (a row
    // without room, one longer than `longest`, or one unreadable), what
    // comes is dropped.
    void add(const char* bytes, std::size_t size);
    // At the end of the table: false when it could not be read (error()).
    bool finish();
    const std::string& error() const { return error_; }
    // The run went on unrecorded: the limit's line came, or the record
    // ended for its size.
    bool limit_reached() const { return limit_reached_; }

private:
    void line(std::string_view text);
    void stop();

    const std::string name_, header_, limit_line_;
    const std::size_t longest_;
    std::function<Row(std::string_view)> take_;
    std::string partial_;
    uint64_t lines_ = 0;
    bool header_seen_ = false;
    bool limit_reached_ = false;
    bool stopped_ = false;
    std::string error_;
};

} // namespace play
