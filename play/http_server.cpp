#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace play {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kReadSize = 16 << 10;
// The body's share of the budget grows by this much as a body of unknown
// length (chunked) arrives.
constexpr uint64_t kBodyStep = 256 << 10;
// After an answer that ends the connection, what the client still sends
// is read and dropped for a while, so that it reads the answer instead of
// a reset.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr std::size_t kLingerBytes = 1 << 20;
// A body that finds no room in the memory budget tries again this often.
constexpr auto kMemoryRetry = std::chrono::milliseconds(20);
// When no file descriptor is free, accepting pauses this long.
constexpr auto kAcceptPause = std::chrono::milliseconds(50);

std::chrono::steady_clock::duration seconds(double s)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

bool is_chunked_only(beast::string_view coding)
{
    while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t'))
        coding.remove_prefix(1);
    while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t'))
        coding.remove_suffix(1);
    return beast::iequals(coding, "chunked");
}

} // namespace

class Session;

// Outlives every connection: its event loop, declared after what the
// connections use, destroys the last of them.
struct HttpServer::Impl {
    HttpLimits limits;
    MemoryBudget& memory;
    Handler handler;
    Refusal refusal;
    bool log;

    std::mutex count_mutex;
    std::map<std::string, std::size_t> per_address;
    std::size_t open = 0;

    // Each thread runs a loop of its own and each connection stays on one
    // loop, so that the steps of a request never pass from thread to thread
    // (measured: with one loop shared by 4 threads, a compilation took 60 µs
    // longer). The other threads' loops, made by run(), outlive the first:
    // the accept waiting on it holds a socket of the next loop in turn.
    std::vector<std::unique_ptr<asio::io_context>> more_loops;
    std::size_t next_loop = 0;
    // The acceptor's loop, which also serves connections.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer accept_pause{io};
    asio::signal_set stop_signals{io, SIGINT, SIGTERM};

    Impl(const HttpLimits& l, MemoryBudget& m, Handler h, Refusal r, bool lg)
        : limits(l), memory(m), handler(std::move(h)), refusal(std::move(r)), log(lg)
    {
    }

    // Counts a new connection; false when it is one too many.
    bool admit(const std::string& address)
    {
        std::lock_guard<std::mutex> lock(count_mutex);
        std::size_t& mine = per_address[address];
        if (open >= limits.connections || mine >= limits.connections_per_address) {
            if (mine == 0)
                per_address.erase(address);
            return false;
        }
        ++mine;
        ++open;
        return true;
    }

    void leave(const std::string& address)
    {
        std::lock_guard<std::mutex> lock(count_mutex);
        auto it = per_address.find(address);
        if (it != per_address.end() && --it->second == 0)
            per_address.erase(it);
        --open;
    }

    // The loops take the new connections in turn.
    asio::io_context& loop_for_next()
    {
        const std::size_t which = next_loop++ % (more_loops.size() + 1);
        return which == 0 ? io : *more_loops[which - 1];
    }

    void stop_loops()
    {
        beast::error_code ignored;
        acceptor.close(ignored);
        stop_signals.cancel(ignored);
        io.stop();
        for (auto& loop : more_loops)
            loop->stop();
    }

    void accept();
    void accepted(beast::error_code ec, tcp::socket socket);
};

// One connection: requests read one after the other (pipelined ones from
// the buffer), each answered before the next is read.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(HttpServer::Impl* server, tcp::socket socket, std::string address, bool admitted)
        : server_(server), stream_(std::move(socket)), address_(std::move(address)), admitted_(admitted),
          body_memory_(server_->memory)
    {
    }

    ~Session()
    {
        if (admitted_)
            server_->leave(address_);
    }

    void start()
    {
        if (!admitted_) {
            refuse(503, "too many connections are open" + std::string(server_->limits.connections_per_address > 0
                                                                          ? " (--max-connections, "
                                                                            "--max-connections-per-address)"
                                                                          : ""));
            return;
        }
        wait_for_request();
    }

private:
    using Parser = http::request_parser<http::string_body>;

    // Between requests: the idle deadline, until a byte arrives.
    void wait_for_request()
    {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_->limits.header_bytes));
        parser_->body_limit(server_->limits.body_bytes);
        started_ = false;
        if (buffer_.size() > 0) {
            read_header();
            return;
        }
        if (buffer_.capacity() > 2 * kReadSize)
            buffer_.shrink_to_fit();
        stream_.expires_after(seconds(server_->limits.idle_seconds));
        stream_.async_read_some(buffer_.prepare(kReadSize),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->guard([&] {
                                        if (ec)
                                            return self->close();
                                        self->buffer_.commit(n);
                                        self->read_header();
                                    });
                                });
    }

    void read_header()
    {
        started_ = true;
        stream_.expires_after(seconds(server_->limits.header_seconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                    self->guard([&] {
                                        if (ec)
                                            return self->failed(ec);
                                        self->header_read();
                                    });
                                });
    }

    void header_read()
    {
        const auto& request = parser_->get();
        auto coding = request.find(http::field::transfer_encoding);
        if (coding != request.end() && !is_chunked_only(coding->value()))
            return refuse(501, "the request's Transfer-Encoding is not \"chunked\", the only one taken");
        stream_.expires_after(seconds(server_->limits.body_seconds));
        body_deadline_ = std::chrono::steady_clock::now() + seconds(server_->limits.body_seconds);
        const boost::optional<std::uint64_t> length = parser_->content_length();
        if (length)
            return when_memory_for(*length, [this] { answer_expect(); });
        answer_expect();
    }

    // Takes `bytes` of the budget for the body, waiting for room as long as
    // the body may take; then goes on with `next`, or answers 503.
    template <typename Next> void when_memory_for(uint64_t bytes, Next next)
    {
        if (body_memory_.grow_to(bytes))
            return next();
        if (bytes > server_->memory.limit())
            return refuse(413, "the request is larger than this server may hold (--max-memory)");
        if (std::chrono::steady_clock::now() + kMemoryRetry >= body_deadline_)
            return refuse_for_memory();
        memory_wait_.expires_after(kMemoryRetry);
        memory_wait_.async_wait([self = shared_from_this(), bytes, next](beast::error_code ec) {
            self->guard([&] {
                if (ec)
                    return self->close();
                self->when_memory_for(bytes, next);
            });
        });
    }

    // A client that asked to be told before it sends its body is told now.
    void answer_expect()
    {
        const auto& request = parser_->get();
        auto expect = request.find(http::field::expect);
        if (expect != request.end() && beast::iequals(expect->value(), "100-continue") && !parser_->is_done() &&
            request.version() == 11) {
            auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(stream_, *go_on, [self = shared_from_this(), go_on](beast::error_code ec, std::size_t) {
                self->guard([&] {
                    if (ec)
                        return self->close();
                    self->read_body();
                });
            });
            return;
        }
        read_body();
    }

    void read_body()
    {
        if (parser_->is_done())
            return dispatch();
        // A body of unknown length is counted as it comes.
        if (!parser_->content_length() && parser_->get().body().size() + kBodyStep / 2 > body_memory_.bytes())
            return when_memory_for(std::min<uint64_t>(server_->limits.body_bytes, body_memory_.bytes() + kBodyStep),
                                   [this] { read_more_body(); });
        read_more_body();
    }

    void read_more_body()
    {
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                  self->guard([&] {
                                      if (ec)
                                          return self->failed(ec);
                                      self->read_body();
                                  });
                              });
    }

    void dispatch()
    {
        stream_.expires_never();
        auto& message = parser_->get();
        HttpRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        request.version = message.version();
        auto host = message.find(http::field::host);
        if (host != message.end())
            request.host = std::string(host->value());
        request.body = std::move(message.body());
        request.remote_address = address_;
        request.watch = ClientWatch(stream_.socket().native_handle(), message.version() == 11);
        request.memory = std::move(body_memory_);
        body_memory_ = Reservation(server_->memory);
        keep_alive_ = message.keep_alive();
        method_ = request.method;
        target_ = request.target;
        head_ = message.method() == http::verb::head;
        parser_.reset();
        server_->handler(std::move(request), [self = shared_from_this()](HttpResponse response) {
            asio::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
                self->guard([&] { self->write(std::move(response)); });
            });
        });
    }

    void write(HttpResponse answer)
    {
        answering_ = true;
        if (!answer.send) {
            log(0);
            return close();
        }
        auto response = std::make_shared<http::response<http::string_body>>();
        response->result(static_cast<unsigned>(answer.status));
        response->version(version_of_answer());
        if (!answer.content_type.empty())
            response->set(http::field::content_type, answer.content_type);
        for (auto& [name, value] : answer.headers)
            response->set(name, value);
        const bool keep = keep_alive_ && !answer.close && started_;
        response->keep_alive(keep);
        response->content_length(answer.body.size());
        if (!answer.head && !head_)
            response->body() = std::move(answer.body);
        auto memory = std::make_shared<Reservation>(std::move(answer.memory));
        memory->shrink_to(response->body().size());
        log(answer.status);
        stream_.expires_after(seconds(server_->limits.write_seconds));
        http::async_write(stream_, *response,
                          [self = shared_from_this(), response, memory, keep](beast::error_code ec, std::size_t) {
                              self->guard([&] {
                                  memory->release();
                                  response->body().clear();
                                  response->body().shrink_to_fit();
                                  self->answering_ = false;
                                  if (ec)
                                      return self->close();
                                  if (!keep)
                                      return self->linger();
                                  self->wait_for_request();
                              });
                          });
    }

    unsigned version_of_answer() const { return 11; }

    // A request that cannot be read: answered when it is worth it, and the
    // connection ends.
    void failed(beast::error_code ec)
    {
        if (ec == http::error::end_of_stream || ec == asio::error::eof || ec == asio::error::connection_reset ||
            ec == asio::error::operation_aborted)
            return close();
        // A deadline closes the socket (as nginx does too): nothing is answered.
        if (ec == beast::error::timeout)
            return log(408);
        if (ec == http::error::body_limit)
            return refuse(413, "the request is larger than this server takes");
        if (ec == http::error::header_limit)
            return refuse(431, "the request's header is larger than this server takes");
        if (ec == http::error::bad_content_length || ec == http::error::bad_transfer_encoding)
            return refuse(400, "the request's length is not clear (two Content-Length fields, or one with chunked)");
        return refuse(400, "the request is not valid HTTP/1.1 (" + ec.message() + ")");
    }

    void refuse_for_memory()
    {
        refuse(503, "the server is using all the memory it may (--max-memory): try again shortly");
    }

    void refuse(int status, const std::string& why)
    {
        keep_alive_ = false;
        if (method_.empty() && parser_ && parser_->is_header_done()) {
            method_ = std::string(parser_->get().method_string());
            target_ = std::string(parser_->get().target());
        }
        HttpResponse answer = server_->refusal(status, why);
        answer.close = true;
        if (status == 503)
            answer.set_header("Retry-After", "1");
        parser_.reset();
        write(std::move(answer));
    }

    // Ends the connection after an answer that closes it: the sending side
    // first, then whatever the client still sends is dropped for a while.
    void linger()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        linger_left_ = kLingerBytes;
        stream_.expires_after(kLingerTime);
        drop_rest();
    }

    void drop_rest()
    {
        buffer_.consume(buffer_.size());
        stream_.async_read_some(buffer_.prepare(kReadSize),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->guard([&] {
                                        self->buffer_.commit(n);
                                        if (ec || n >= self->linger_left_)
                                            return self->close();
                                        self->linger_left_ -= n;
                                        self->drop_rest();
                                    });
                                });
    }

    void close()
    {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    void log(int status)
    {
        if (server_->log && !method_.empty())
            std::fprintf(stderr, "%s %s %s %d\n", address_.c_str(), method_.c_str(), target_.c_str(), status);
        method_.clear();
        target_.clear();
    }

    // Runs a step of the session; a step that fails (no memory for it)
    // ends this connection, with a 503 when one can still be sent, never
    // the server.
    template <typename Step> void guard(Step step)
    {
        try {
            step();
        } catch (const std::bad_alloc&) {
            try {
                if (!answering_)
                    return refuse(503, "the server has no memory for this request now: try again shortly");
            } catch (const std::exception&) {
            }
            close();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tavo-play: a connection from %s ended: %s\n", address_.c_str(), e.what());
            close();
        }
    }

    HttpServer::Impl* const server_;
    beast::tcp_stream stream_;
    asio::steady_timer memory_wait_{stream_.get_executor()};
    std::chrono::steady_clock::time_point body_deadline_;
    beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    const std::string address_;
    const bool admitted_;
    Reservation body_memory_;
    bool keep_alive_ = true;
    bool started_ = false; // a byte of the current request has arrived
    bool head_ = false;
    bool answering_ = false;      // an answer is being written
    std::string method_, target_; // of the request being answered, for the log
    std::size_t linger_left_ = 0;
};

void HttpServer::Impl::accept()
{
    acceptor.async_accept(loop_for_next(),
                          [this](beast::error_code ec, tcp::socket socket) { accepted(ec, std::move(socket)); });
}

void HttpServer::Impl::accepted(beast::error_code ec, tcp::socket socket)
{
    if (ec == asio::error::operation_aborted || !acceptor.is_open())
        return;
    if (ec) {
        // No file descriptor (or memory) for it now: the connection waits
        // in the backlog and accepting goes on shortly.
        accept_pause.expires_after(kAcceptPause);
        accept_pause.async_wait([this](beast::error_code) { accept(); });
        return;
    }
    try {
        beast::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        tcp::endpoint peer = socket.remote_endpoint(ignored);
        std::string address = peer.address().to_string();
        const bool admitted = admit(address);
        std::make_shared<Session>(this, std::move(socket), std::move(address), admitted)->start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tavo-play: a connection was dropped: %s\n", e.what());
    }
    accept();
}

HttpServer::HttpServer(const HttpLimits& limits, MemoryBudget& memory, Handler handler, Refusal refusal, bool log)
    : impl_(std::make_unique<Impl>(limits, memory, std::move(handler), std::move(refusal), log))
{
}

HttpServer::~HttpServer() { stop(); }

bool HttpServer::listen(const std::string& host, int port, std::string& error)
{
    beast::error_code ec;
    tcp::resolver resolver(impl_->io);
    auto found =
        resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || found.empty()) {
        error = "cannot find the address " + host + (ec ? ": " + ec.message() : "");
        return false;
    }
    tcp::endpoint where = found.begin()->endpoint();
    tcp::acceptor& acceptor = impl_->acceptor;
    acceptor.open(where.protocol(), ec);
    if (!ec)
        acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec)
        acceptor.bind(where, ec);
    if (!ec)
        acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + host + " port " + std::to_string(port) + ": " + ec.message();
        return false;
    }
    return true;
}

int HttpServer::port() const
{
    beast::error_code ec;
    return impl_->acceptor.local_endpoint(ec).port();
}

void HttpServer::run(unsigned threads)
{
    impl_->stop_signals.async_wait([impl = impl_.get()](beast::error_code ec, int) {
        if (!ec)
            impl->stop_loops();
    });
    // The other loops wait for connections until stop_loops().
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> keep_waiting;
    for (unsigned i = 1; i < threads; ++i) {
        impl_->more_loops.push_back(std::make_unique<asio::io_context>(1));
        keep_waiting.push_back(asio::make_work_guard(*impl_->more_loops.back()));
    }
    impl_->accept();
    auto serve = [](asio::io_context& loop) {
        for (;;) {
            try {
                loop.run();
                return;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "tavo-play: %s\n", e.what());
            }
        }
    };
    std::vector<std::thread> others;
    for (auto& loop : impl_->more_loops)
        others.emplace_back(serve, std::ref(*loop));
    serve(impl_->io);
    for (std::thread& t : others)
        t.join();
}

void HttpServer::stop()
{
    asio::post(impl_->io, [impl = impl_.get()] { impl->stop_loops(); });
}

} // namespace play
