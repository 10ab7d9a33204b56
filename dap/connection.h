// The connection to the editor: Debug Adapter Protocol messages, each a
// JSON body framed by a Content-Length header as in the Language Server
// Protocol, over standard input and output or a socket.
//
// A thread of its own reads (with tavo-lsp's reader: bounded memory,
// junk and oversized messages dropped) and hands each message to the
// session; any thread sends, one whole message at a time. A client that
// goes away ends the reading (and makes sending fail), never the process.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace tavodap {

using json = nlohmann::json;

struct Incoming {
    enum class Kind { kMessage, kMalformed, kClosed };
    Kind kind = Kind::kMessage;
    std::string body; // kMessage: the JSON text; kMalformed: what was wrong
};

class Connection {
public:
    // Reads from `in_fd` and writes to `out_fd` (the same socket for both,
    // or standard input and output); neither is closed here.
    Connection(int in_fd, int out_fd);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Starts the reader; `deliver` is called on its thread.
    void start(std::function<void(Incoming)> deliver);
    // Sends a message with the next sequence number; false once the client
    // is gone. Thread-safe.
    bool send(json message);
    // Ends the deliveries: once this returns, `deliver` is not called again
    // (the reader of a socket has ended; one waiting on standard input only
    // ends with the process, and delivers nothing more).
    void stop();

private:
    int in_, out_;
    std::thread reader_;
    std::mutex deliver_mutex_;
    bool stopped_ = false;
    std::mutex write_mutex_;
    long long seq_ = 1;
    std::atomic<bool> gone_{false};
};

} // namespace tavodap
