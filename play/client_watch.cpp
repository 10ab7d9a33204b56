/*
 * Polls the socket without waiting and tells a failed connection from one whose client has only
 * stopped sending, probing the second kind once.
 */
#include "client_watch.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace play {

namespace {

constexpr char kInterimAnswer[] = "HTTP/1.1 100 Continue\r\n\r\n";

} // namespace

bool ClientWatch::gone() const
{
    if (fd_ < 0)
        return false;
    pollfd watch{fd_, POLLRDHUP, 0};
    if (poll(&watch, 1, 0) <= 0)
        return false;
    if ((watch.revents & (POLLHUP | POLLERR)) != 0)
        return true;
    if ((watch.revents & POLLRDHUP) == 0)
        return false;
    if (!interim_answers_)
        return true;
    // Later calls send nothing more: a reset provoked by this answer then shows as POLLERR or
    // POLLHUP above.
    if (!asked_) {
        asked_ = true;
        const ssize_t sent = send(fd_, kInterimAnswer, std::strlen(kInterimAnswer), MSG_NOSIGNAL | MSG_DONTWAIT);
        return sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
    }
    return false;
}

} // namespace play
