/*
 * Cuts a byte stream into lines and hands on each row. add() passes a line that lies whole in a
 * piece straight to line(), and gathers one split over pieces in partial_ first. line() checks the
 * header, sorts out notes and the limit's line, and gives the rest to take_. finish() is called
 * after the last add().
 */
#include "table_lines.h"

namespace play {

TableLines::TableLines(std::string name, std::string header, std::string limit_line, std::size_t longest,
                       std::function<Row(std::string_view row)> take)
    : name_(std::move(name)), header_(std::move(header)), limit_line_(std::move(limit_line)), longest_(longest),
      take_(std::move(take))
{
}

void TableLines::add(const char* bytes, std::size_t size)
{
    std::string_view rest(bytes, size);
    while (!rest.empty() && !stopped_) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(rest);
            if (partial_.size() > longest_) {
                limit_reached_ = true;
                stop();
            }
            return;
        }
        if (partial_.empty()) {
            line(rest.substr(0, end));
        } else {
            partial_.append(rest.substr(0, end));
            line(partial_);
            partial_.clear();
        }
        rest.remove_prefix(end + 1);
    }
}

bool TableLines::finish()
{
    if (error_.empty() && !header_seen_ && !stopped_)
        error_ = "the " + name_ + " has no header";
    return error_.empty();
}

void TableLines::line(std::string_view text)
{
    ++lines_;
    if (!header_seen_) {
        header_seen_ = text == header_;
        if (!header_seen_) {
            error_ = "the " + name_ + " has no header";
            stop();
        }
        return;
    }
    if (text.empty())
        return;
    // Only the start is compared, and rows after this line are still handed on.
    if (text.substr(0, limit_line_.size()) == limit_line_) {
        limit_reached_ = true;
        return;
    }
    if (text[0] == '#')
        return;
    switch (take_(text)) {
    case Row::kTaken: break;
    case Row::kUnreadable:
        error_ = "line " + std::to_string(lines_) + " of the " + name_ + " cannot be read";
        stop();
        break;
    case Row::kNoRoom:
        limit_reached_ = true;
        stop();
        break;
    }
}

void TableLines::stop()
{
    stopped_ = true;
    // Swapping frees the buffer, which clear() would keep. `text` in line() may view partial_, so
    // nothing may read it after this.
    std::string().swap(partial_);
}

} // namespace play
