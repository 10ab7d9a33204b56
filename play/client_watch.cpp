#include "client_watch.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cstdlib>

namespace play {

namespace {

// The address and port of a socket address, as the HTTP library writes them.
bool address_of(const sockaddr_storage& address, std::string& text, int& port)
{
    char buffer[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, buffer, sizeof buffer);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, buffer, sizeof buffer);
        port = ntohs(v6.sin6_port);
    } else {
        return false;
    }
    text = buffer;
    return true;
}

bool is_connection(int fd, const std::string& remote_address, int remote_port, int local_port)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    std::string text;
    int port = 0;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || !address_of(address, text, port) ||
        port != local_port)
        return false;
    length = sizeof address;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 && address_of(address, text, port) &&
           port == remote_port && text == remote_address;
}

} // namespace

ClientWatch::ClientWatch(const std::string& remote_address, int remote_port, int local_port)
{
    DIR* folder = opendir("/proc/self/fd");
    if (folder == nullptr)
        return;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(folder))
            continue;
        if (is_connection(static_cast<int>(fd), remote_address, remote_port, local_port)) {
            fd_ = static_cast<int>(fd);
            break;
        }
    }
    closedir(folder);
}

bool ClientWatch::gone() const
{
    if (fd_ < 0)
        return false;
    pollfd watch{fd_, POLLRDHUP, 0};
    return poll(&watch, 1, 0) > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

} // namespace play
