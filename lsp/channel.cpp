#include "channel.h"

#include <cctype>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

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

Channel::Fill Channel::fill(int timeout_ms)
{
    pollfd pfd{in_, POLLIN, 0};
    for (;;) {
        int ready = poll(&pfd, 1, timeout_ms);
        if (ready == 0)
            return Fill::Timeout;
        if (ready > 0)
            break;
        if (errno != EINTR)
            return Fill::End;
    }
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(in_, chunk, sizeof chunk);
        if (got > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(got));
            return Fill::Data;
        }
        if (got == 0 || (errno != EINTR && errno != EAGAIN))
            return Fill::End;
    }
}

Channel::Result Channel::read(std::string& body, int timeout_ms)
{
    for (;;) {
        Result result = take(body);
        if (result != Result::Idle)
            return result;
        if (closed_)
            return Result::Closed;
        switch (fill(timeout_ms)) {
        case Fill::Data: break;
        case Fill::Timeout: return Result::Idle;
        case Fill::End: closed_ = true; return Result::Closed;
        }
    }
}

bool Channel::write(std::string_view body)
{
    std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message += body;
    std::size_t done = 0;
    while (done < message.size()) {
        ssize_t put = ::write(out_, message.data() + done, message.size() - done);
        if (put > 0)
            done += static_cast<std::size_t>(put);
        else if (put < 0 && errno != EINTR)
            return false;
    }
    return true;
}

} // namespace tavo::lsp
