// The HTTP/1.1 side of tavo-play: connections served on an event loop
// (Boost.Beast on Boost.Asio), so that thousands of idle or slow clients
// cost a little memory each and no thread; limits and deadlines on each
// connection and each address; and requests handed whole to the
// application, which answers them at once or later from another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client_watch.h"
#include "memory_budget.h"

namespace play {

struct HttpLimits {
    size_t connections = 10000;            // open at once
    size_t connections_per_address = 2000; // open at once from one client address
    size_t header_bytes = 16 << 10;
    uint64_t body_bytes = 1 << 20;
    double idle_seconds = 120;  // a kept-alive connection waits this long for its next request
    double header_seconds = 10; // from a request's first byte to the end of its header
    double body_seconds = 60;   // for the whole body
    double write_seconds = 120; // to send an answer
};

struct HttpRequest {
    std::string method; // as sent: "GET", "POST", ...
    std::string target; // as sent: "/api/run", "/js/app.js?x=1"
    unsigned version = 11;
    std::string host; // the Host field, empty when there is none
    std::string body;
    std::string remote_address;
    ClientWatch watch;  // on the request's connection
    Reservation memory; // the body's share of the memory budget
};

struct HttpResponse {
    int status = 200;
    std::string content_type;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool head = false;  // the answer to HEAD: the header of `body` only
    bool send = true;   // false: no answer, the connection is closed (nobody waits for one)
    bool close = false; // the connection ends after this answer
    Reservation memory; // held until the answer is sent

    void set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
    void set_content(std::string text, std::string type)
    {
        body = std::move(text);
        content_type = std::move(type);
    }
};

// Takes the answer to a request, once, from any thread.
using Reply = std::function<void(HttpResponse)>;
using Handler = std::function<void(HttpRequest, Reply)>;
// The answer the server gives by itself to a request it refuses (a
// malformed or too large one, too many connections): `status` and why.
using Refusal = std::function<HttpResponse(int status, const std::string& why)>;

class HttpServer {
public:
    // `log`: a line per answer on standard error.
    HttpServer(const HttpLimits& limits, MemoryBudget& memory, Handler handler, Refusal refusal, bool log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; false with `error` set.
    bool listen(const std::string& host, int port, std::string& error);
    int port() const;
    // Serves on `threads` threads (this one among them) until stop(), or
    // SIGINT or SIGTERM.
    void run(unsigned threads);
    // Ends run() (from any thread). Answers still to come are not sent:
    // stop what makes them first.
    void stop();

    struct Impl; // the event loop and its connections (http_server.cpp)

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace play
