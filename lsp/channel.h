// The base protocol: messages framed by a "Content-Length" header, read
// from one file descriptor and written to another.
//
// Reading never holds more than one message plus one read's worth of
// bytes: a message above the limit is skipped as it arrives, and bytes that
// are no header are dropped, so nothing a client sends grows memory without
// bound.
//
// Writing never stops the reading: what the client does not take at once
// is queued and written while the next messages are read. A client may
// write a long stream (a burst of changes, a thousand documents opened)
// before it reads the answers; were the server to wait on its full output
// pipe meanwhile, both would wait on each other for ever. Only a client
// that leaves more than MAX_QUEUED_OUTPUT bytes unread is no longer read
// from until it takes some.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace tavo::lsp {

// The largest message body taken: a 16 MB document even with every byte
// written as a six-character JSON escape would not fit, but any document the
// server keeps (see documents.h) written plainly does.
constexpr std::size_t MAX_MESSAGE_BYTES = 64u << 20;

// The output a client may leave unread before its input waits.
constexpr std::size_t MAX_QUEUED_OUTPUT = 64u << 20;

class Channel {
public:
    // Makes `out_fd` non-blocking when it is a pipe or a socket (an editor's
    // connection); a terminal or a file is written as it comes.
    Channel(int in_fd, int out_fd);
    ~Channel(); // the output's flags as they were
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    enum class Result {
        Message,   // `body` holds the next message
        Idle,      // no message is waiting and the client has all output
        Malformed, // bytes that were no message were dropped; `body` says what
        Closed,    // the input ended (or failed), or the client is gone
    };

    // The next message; queued output is written while it is awaited. With
    // `until_idle`, returns Idle instead once no message is waiting and all
    // output is written, so that work left for such a moment is not done
    // for a client that is still writing or has not read the last answers.
    Result read(std::string& body, bool until_idle);

    // Queues one message and writes what the client takes now; false once
    // the client is gone.
    bool write(std::string_view body);

    // At the end: writes the queued output until the client has it all, is
    // gone, or takes nothing for FLUSH_PATIENCE_MS.
    void flush();
    static constexpr int FLUSH_PATIENCE_MS = 5000;

private:
    // What the buffered bytes hold: a whole message, nothing yet, or junk.
    Result take(std::string& body);
    // Waits up to `timeout_ms` (-1: without limit) for input or for room
    // for output, and takes or writes what it can; false at the timeout.
    bool step(int timeout_ms);
    void read_input();
    void write_queued();

    int in_;
    int out_;
    int out_flags_ = -1; // to restore, when they were changed
    std::string buffer_;
    std::size_t body_length_ = 0;    // of the message whose header was read
    bool in_body_ = false;           // its header was read, the body is awaited
    std::size_t skipping_ = 0;       // bytes of an oversized body still to drop
    bool closed_ = false;            // the input ended
    std::deque<std::string> output_; // framed messages not yet written
    std::size_t written_ = 0;        // of the first of them
    std::size_t queued_ = 0;         // bytes in output_ not yet written
    bool gone_ = false;              // the output failed: the client is gone
};

} // namespace tavo::lsp
