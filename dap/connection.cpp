#include "connection.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lsp/channel.h"

namespace tavodap {

Connection::Connection(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {}

Connection::~Connection() { stop(); }

void Connection::stop()
{
    {
        std::lock_guard<std::mutex> lock(deliver_mutex_);
        stopped_ = true;
    }
    if (!reader_.joinable())
        return;
    struct stat info {};
    if (fstat(in_, &info) == 0 && S_ISSOCK(info.st_mode)) {
        ::shutdown(in_, SHUT_RDWR);
        reader_.join(); // woken by the shutdown
    } else {
        reader_.detach(); // blocked on standard input: only the process's end ends it
    }
}

void Connection::start(std::function<void(Incoming)> deliver)
{
    reader_ = std::thread([this, deliver = std::move(deliver)]() {
        // Only the reading half of tavo-lsp's channel: the answers go out
        // through send(), from the threads that make them.
        tavo::lsp::Channel channel(in_, -1);
        std::string body;
        auto hand_on = [&](Incoming::Kind kind, std::string text) {
            std::lock_guard<std::mutex> lock(deliver_mutex_);
            if (stopped_)
                return false;
            deliver({kind, std::move(text)});
            return true;
        };
        for (;;) {
            switch (channel.read(body, false)) {
            case tavo::lsp::Channel::Result::Message:
                if (!hand_on(Incoming::Kind::kMessage, body))
                    return;
                break;
            case tavo::lsp::Channel::Result::Malformed:
                if (!hand_on(Incoming::Kind::kMalformed, body))
                    return;
                break;
            case tavo::lsp::Channel::Result::Idle: break;
            case tavo::lsp::Channel::Result::Closed: hand_on(Incoming::Kind::kClosed, ""); return;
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

} // namespace tavodap
