// HTTP at the level of bytes, for requests no well-behaved client sends:
// a connection from a chosen loopback address, what is sent exactly as
// given, and the answers read back one by one.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace raw_http {

// A connection to 127.0.0.1:port from `from` (any loopback address); -1
// when it could not be made.
inline int connect_to(int port, const char* from = "127.0.0.1")
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

inline bool send_all(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
};

// The answers in a stream of them (interim 1xx answers left out); an
// answer cut short ends the list.
inline std::vector<Answer> answers_in(const std::string& stream)
{
    std::vector<Answer> answers;
    std::size_t at = 0;
    while (at < stream.size()) {
        const std::size_t end = stream.find("\r\n\r\n", at);
        if (end == std::string::npos || stream.compare(at, 5, "HTTP/") != 0)
            break;
        Answer a;
        a.status = std::atoi(stream.c_str() + stream.find(' ', at) + 1);
        std::size_t line = stream.find("\r\n", at) + 2;
        while (line < end) {
            const std::size_t next = stream.find("\r\n", line);
            const std::size_t colon = stream.find(':', line);
            if (colon < next) {
                std::string name = stream.substr(line, colon - line);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                std::size_t value = colon + 1;
                while (value < next && stream[value] == ' ')
                    ++value;
                a.headers[name] = stream.substr(value, next - value);
            }
            line = next + 2;
        }
        at = end + 4;
        if (a.status >= 100 && a.status < 200)
            continue;
        const std::size_t length = a.headers.count("content-length") ? std::stoul(a.headers["content-length"]) : 0;
        if (at + length > stream.size())
            break;
        a.body = stream.substr(at, length);
        at += length;
        answers.push_back(std::move(a));
    }
    return answers;
}

// What arrives until the server closes the connection, `seconds` pass or
// (when `answers` > 0) that many answers are complete.
inline std::string read_all(int fd, double seconds, std::size_t answers = 0)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return got;
        char buffer[65536];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return got;
        got.append(buffer, static_cast<std::size_t>(n));
        if (answers > 0 && answers_in(got).size() >= answers)
            return got;
    }
}

// Sends `request` on a new connection (then shuts down the sending side,
// if asked) and reads what comes back: `answers` of them, or (0) all until
// the server closes.
inline std::string exchange(int port, const std::string& request, double seconds = 10, bool half_close = false,
                            std::size_t answers = 0, const char* from = "127.0.0.1")
{
    const int fd = connect_to(port, from);
    if (fd < 0)
        return "";
    send_all(fd, request);
    if (half_close)
        shutdown(fd, SHUT_WR);
    std::string got = read_all(fd, seconds, answers);
    close(fd);
    return got;
}

inline std::string post(const std::string& path, const std::string& body, const std::string& more_headers = "",
                        const std::string& host = "127.0.0.1")
{
    return "POST " + path + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Type: application/json\r\n" + more_headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

inline std::string get(const std::string& path, const std::string& more_headers = "",
                       const std::string& host = "127.0.0.1")
{
    return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + more_headers + "\r\n";
}

} // namespace raw_http
