#include "connection.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lsp/channel.h"

namespace tavodap {

Connection::Connection(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}

Connection::~Connection()
{
    stop_reading();
    if (!reader_.joinable())
        return;
    struct stat info {};
    if (fstat(in_, &info) == 0 && S_ISSOCK(info.st_mode))
        reader_.join(); // woken by the shutdown
    else
        reader_.detach(); // blocked on standard input: only the process's end ends it
}

void Connection::start(std::function<void(Incoming)> deliver)
{
    reader_ = std::thread([this, deliver = std::move(deliver)]() {
        // Only the reading half of tavo-lsp's channel: the answers go out
        // through send(), from the threads that make them.
        tavo::lsp::Channel channel(in_, -1);
        std::string body;
        for (;;) {
            switch (channel.read(body, false)) {
            case tavo::lsp::Channel::Result::Message: deliver({Incoming::Kind::kMessage, body}); break;
            case tavo::lsp::Channel::Result::Malformed: deliver({Incoming::Kind::kMalformed, body}); break;
            case tavo::lsp::Channel::Result::Idle: break;
            case tavo::lsp::Channel::Result::Closed: deliver({Incoming::Kind::kClosed, ""}); return;
            }
        }
    });
}

bool Connection::send(json message)
{
    std::lock_guard<std::mutex> lock(write_mutex_);
    if (gone_)
        return false;
    message["seq"] = seq_++;
    // Bytes that are no UTF-8 never reach here (text.h), but a message is
    // never lost over one: they would be replaced.
    const std::string body = message.dump(-1, ' ', false, json::error_handler_t::replace);
    const std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::size_t done = 0; done < framed.size();) {
        const ssize_t n = ::write(out_, framed.data() + done, framed.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            gone_ = true;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void Connection::stop_reading() { ::shutdown(in_, SHUT_RDWR); }

} // namespace tavodap
