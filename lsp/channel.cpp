#include "channel.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavo::lsp {

namespace {

// A header block is a few short lines; more bytes without its end are junk.
constexpr std::size_t MAX_HEADER_BYTES = 8192;
constexpr std::string_view LENGTH_FIELD = "content-length:";

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The value of the last Content-Length field of a header block (the last,
// so that junk before a real header does not hide it); false if none is
// well-formed.
bool content_length(std::string_view header, std::size_t& length)
{
    std::string text = lower(header);
    std::size_t at = text.rfind(LENGTH_FIELD);
    if (at == std::string::npos)
        return false;
    std::size_t i = at + LENGTH_FIELD.size();
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    std::size_t digits = 0;
    length = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        if (length > MAX_MESSAGE_BYTES) // big enough to refuse; no overflow
            continue;
        length = length * 10 + static_cast<std::size_t>(text[i] - '0');
    }
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    return digits > 0 && (i == text.size() || text[i] == '\r');
}

} // namespace

Channel::Result Channel::take(std::string& body)
{
    if (skipping_ > 0) {
        std::size_t drop = std::min(skipping_, buffer_.size());
        buffer_.erase(0, drop);
        skipping_ -= drop;
        if (skipping_ > 0)
            return Result::Idle;
    }
    if (in_body_) {
        if (buffer_.size() < body_length_)
            return Result::Idle;
        body.assign(buffer_, 0, body_length_);
        buffer_.erase(0, body_length_);
        in_body_ = false;
        return Result::Message;
    }

    std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) {
        if (buffer_.size() <= MAX_HEADER_BYTES)
            return Result::Idle;
        // Junk: keep what may be the start of a real header.
        std::size_t at = lower(buffer_).find(LENGTH_FIELD, 1);
        std::size_t keep_from = at != std::string::npos ? at : buffer_.size() - LENGTH_FIELD.size();
        body = "dropped " + std::to_string(keep_from) + " bytes that are no message header";
        buffer_.erase(0, keep_from);
        return Result::Malformed;
    }
    std::size_t length = 0;
    bool valid = content_length(std::string_view(buffer_).substr(0, end), length);
    buffer_.erase(0, end + 4);
    if (!valid) {
        body = "dropped a header without a valid Content-Length";
        return Result::Malformed;
    }
    if (length > MAX_MESSAGE_BYTES) {
        skipping_ = length;
        body = "dropped a message of " + std::to_string(length) + " bytes, more than the " +
               std::to_string(MAX_MESSAGE_BYTES) + " taken";
        return Result::Malformed;
    }
    in_body_ = true;
    body_length_ = length;
    return take(body);
}

Channel::Channel(int in_fd, int out_fd) : in_(in_fd), out_(out_fd)
{
    // Only a connection of its own: a terminal's flags are shared with the
    // shell, and a file never makes a writer wait.
    struct stat info {};
    if (fstat(out_, &info) != 0 || !(S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
        return;
    int flags = fcntl(out_, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(out_, F_SETFL, flags | O_NONBLOCK) == 0)
        out_flags_ = flags;
}

Channel::~Channel()
{
    if (out_flags_ >= 0)
        fcntl(out_, F_SETFL, out_flags_);
}

void Channel::read_input()
{
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(in_, chunk, sizeof chunk);
        if (got > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(got));
            return;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
            closed_ = true;
            return;
        }
    }
}

void Channel::write_queued()
{
    while (!output_.empty()) {
        const std::string& next = output_.front();
        ssize_t put = ::write(out_, next.data() + written_, next.size() - written_);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            gone_ = true;
            output_.clear();
            queued_ = 0;
        }
        if (put <= 0)
            return; // the client takes no more now
        written_ += static_cast<std::size_t>(put);
        queued_ -= static_cast<std::size_t>(put);
        if (written_ == next.size()) {
            output_.pop_front();
            written_ = 0;
        }
    }
}

bool Channel::step(int timeout_ms)
{
    // Past the limit the client must read before it is read from again.
    bool want_input = !closed_ && queued_ < MAX_QUEUED_OUTPUT;
    pollfd fds[2] = {{want_input ? in_ : -1, POLLIN, 0}, {queued_ > 0 ? out_ : -1, POLLOUT, 0}};
    int ready = poll(fds, 2, timeout_ms);
    if (ready == 0)
        return false;
    if (ready < 0) {
        if (errno != EINTR)
            closed_ = true;
        return true;
    }
    if (fds[1].revents != 0)
        write_queued(); // POLLERR, POLLHUP: the write says the client is gone
    if (fds[0].revents != 0)
        read_input();
    return true;
}

Channel::Result Channel::read(std::string& body, bool until_idle)
{
    for (;;) {
        Result result = take(body);
        if (result != Result::Idle)
            return result;
        if (closed_ || gone_)
            return Result::Closed;
        // Idle only once the output is out: until then, wait for either.
        bool idle = until_idle && queued_ == 0;
        if (!step(idle ? 0 : -1))
            return Result::Idle;
    }
}

bool Channel::write(std::string_view body)
{
    if (gone_)
        return false;
    std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message += body;
    queued_ += message.size();
    output_.push_back(std::move(message));
    write_queued();
    return !gone_;
}

void Channel::flush()
{
    while (queued_ > 0 && !gone_) {
        pollfd pfd{out_, POLLOUT, 0};
        int ready = poll(&pfd, 1, FLUSH_PATIENCE_MS);
        if (ready == 0 || (ready < 0 && errno != EINTR))
            return; // a client that reads no more is not waited for
        if (ready > 0)
            write_queued();
    }
}

} // namespace tavo::lsp
