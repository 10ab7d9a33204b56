// The HTTP side of tavo-play reduced to what the library comparison needs,
// on Boost.Beast the way play/http_server.cpp uses it: one event loop per
// thread, a connection on one loop, a deadline for the wait between
// requests, one for the whole header and one for the whole body, a header
// and a body limit, requests read one after the other (pipelined ones from
// the buffer). POST /api/echo reads the body and answers a fixed JSON;
// GET /file answers the file given on the command line (held in memory).
//
//     beast_server PORT THREADS FILE
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The room offered to each idle read, and the base of the 32 KiB mark above which an empty buffer
// gives its memory back.
constexpr std::size_t kReadSize = 16 << 10;
constexpr auto kIdle = std::chrono::seconds(120);
constexpr auto kHeader = std::chrono::seconds(10);
constexpr auto kBody = std::chrono::seconds(60);
constexpr char kEcho[] = "{\"echo\":\"ok\"}";

// Filled once in main before a loop runs and only read afterwards, so the threads share it without
// a lock.
std::string file_text;

// A session has no owner but its handlers: each pending one holds a shared pointer, and when a
// handler returns without starting another operation the session is destroyed. The steps run in a
// ring, wait_for_request, read_header, answer and back, with one read or write pending at a time.
class Session : public std::enable_shared_from_this<Session> {
public:
    explicit Session(tcp::socket socket) : stream_(std::move(socket)) {}
    void start() { wait_for_request(); }

private:
    void wait_for_request()
    {
        // A Beast parser takes a single message, so each request needs a new one, with its limits
        // set again.
        parser_.emplace();
        // A request over either limit comes back as an error in the read handlers, which close the
        // connection without an answer.
        parser_->header_limit(16 << 10);
        parser_->body_limit(1 << 20);
        // Bytes left from the last read are the start of a pipelined request; waiting on the
        // socket for more could wait for a client that has already sent everything.
        if (buffer_.size() > 0)
            return read_header();
        // The buffer is empty here, so a connection that once took a large request does not hold
        // that memory while idle.
        if (buffer_.capacity() > 2 * kReadSize)
            buffer_.shrink_to_fit();
        stream_.expires_after(kIdle);
        // A plain read, not a header read, so that the long idle deadline ends with the first
        // bytes and the short header deadline starts there.
        stream_.async_read_some(buffer_.prepare(kReadSize),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    if (ec)
                                        return self->close();
                                    self->buffer_.commit(n);
                                    self->read_header();
                                });
    }

    void read_header()
    {
        stream_.expires_after(kHeader);
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    if (ec)
                                        return self->close();
                                    // The same parser goes on from the header, taking body bytes
                                    // already in the buffer first; the new deadline replaces the
                                    // header's.
                                    self->stream_.expires_after(kBody);
                                    http::async_read(self->stream_, self->buffer_, *self->parser_,
                                                     [self](beast::error_code ec2, std::size_t) {
                                                         if (ec2)
                                                             return self->close();
                                                         self->answer();
                                                     });
                                });
    }

    void answer()
    {
        // This refers into parser_, so everything wanted from the request must be taken before the
        // reset below.
        auto& request = parser_->get();
        // async_write keeps only a reference to the message; the handler's copy of this pointer
        // keeps it alive until the write is done.
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(11);
        if (request.method() == http::verb::post && request.target() == "/api/echo") {
            response->result(http::status::ok);
            response->set(http::field::content_type, "application/json");
            response->body() = kEcho;
        } else if (request.method() == http::verb::get && request.target() == "/file") {
            response->result(http::status::ok);
            response->set(http::field::content_type, "text/html");
            response->body() = file_text;
        } else {
            response->result(http::status::not_found);
            response->body() = "{}";
        }
        const bool keep = request.keep_alive();
        response->keep_alive(keep);
        // Sets Content-Length from the body, so it must come after the body is filled in; a client
        // on a kept connection finds the end of the answer by it.
        response->prepare_payload();
        parser_.reset();
        stream_.expires_after(std::chrono::seconds(120));
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response, keep](beast::error_code ec, std::size_t) {
                              if (ec || !keep)
                                  return self->close();
                              // The next request is read only once this answer is written, which
                              // keeps pipelined answers in order.
                              self->wait_for_request();
                          });
    }

    void close()
    {
        // The peer may be gone already, so errors of the shutdown and the close do not matter.
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: beast_server PORT THREADS FILE\n");
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    file_text.assign(std::istreambuf_iterator<char>(in), {});
    // A count of 0, or text that is not a number, gives one thread.
    const unsigned threads = std::max(1, std::atoi(argv[2]));
    std::vector<std::unique_ptr<asio::io_context>> loops;
    for (unsigned i = 0; i < threads; ++i)
        loops.push_back(std::make_unique<asio::io_context>(1));
    // Without a guard, run() would return at once on a loop that has no connection yet, and its
    // thread would end.
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep;
    for (auto& loop : loops)
        keep.push_back(asio::make_work_guard(*loop));
    tcp::acceptor acceptor(*loops[0], tcp::endpoint(asio::ip::make_address("0.0.0.0"), std::atoi(argv[1])));
    std::size_t next = 0;
    std::function<void()> accept = [&] {
        // The socket is bound to the next loop in turn: three loops take connections as 0, 1, 2,
        // 0. The accept handler itself runs on loop 0, so `next` needs no lock.
        acceptor.async_accept(*loops[next++ % loops.size()], [&](beast::error_code ec, tcp::socket socket) {
            if (!ec) {
                socket.set_option(tcp::no_delay(true), ec);
                std::make_shared<Session>(std::move(socket))->start();
            }
            accept();
        });
    };
    accept();
    std::printf("listening\n");
    std::fflush(stdout);
    std::vector<std::thread> others;
    for (unsigned i = 1; i < threads; ++i)
        others.emplace_back([&loops, i] { loops[i]->run(); });
    loops[0]->run();
}
