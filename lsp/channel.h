// The base protocol: messages framed by a "Content-Length" header, read
// from one file descriptor and written to another.
//
// Reading never holds more than one message plus one read's worth of
// bytes: a message above the limit is skipped as it arrives, and bytes that
// are no header are dropped, so nothing a client sends grows memory without
// bound.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo::lsp {

// The largest message body taken: a 16 MB document even with every byte
// written as a six-character JSON escape would not fit, but any document the
// server keeps (see documents.h) written plainly does.
constexpr std::size_t MAX_MESSAGE_BYTES = 64u << 20;

class Channel {
public:
    Channel(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}

    enum class Result {
        Message,   // `body` holds the next message
        Idle,      // no whole message arrived within the time given
        Malformed, // bytes that were no message were dropped; `body` says what
        Closed,    // the input ended (or failed)
    };

    // Waits up to `timeout_ms` (-1: without limit, 0: not at all) for more
    // input when no whole message is buffered.
    Result read(std::string& body, int timeout_ms);

    // Writes one message; false once the client is gone.
    bool write(std::string_view body);

private:
    // What the buffered bytes hold: a whole message, nothing yet, or junk.
    Result take(std::string& body);
    enum class Fill { Data, Timeout, End };
    Fill fill(int timeout_ms);

    int in_;
    int out_;
    std::string buffer_;
    std::size_t body_length_ = 0; // of the message whose header was read
    bool in_body_ = false;        // its header was read, the body is awaited
    std::size_t skipping_ = 0;    // bytes of an oversized body still to drop
    bool closed_ = false;
};

} // namespace tavo::lsp
