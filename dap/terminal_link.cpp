/*
 * Carries a program's terminal between a pseudo-terminal held here and a bridge process in the
 * editor's own terminal, over a Unix socket. The debugger's side listens, gives out the command
 * that starts the bridge, accepts it, and leaves one thread to relay drawing out and keys and
 * window sizes in. Both sides speak the same frames: a kind byte ('o' drawing, 'k' keys, 'w'
 * window size), a two-byte length, high byte first, then the payload. A pipe that turns readable
 * ends the waits.
 */
#include "terminal_link.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace tavodap {

namespace {

constexpr std::size_t kMaxFrame = 0xFFFF;

// One write may take only a part, so this goes on until the whole is out. On false, a send timeout
// included, part of a frame may have gone, and the stream cannot be taken up again.
bool write_all(int fd, const char* data, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Splits what is longer than one frame: 70000 bytes go as 65535 and 4465, the second header
// holding 0x11 0x71. With `size` 0 the do-while still sends one empty frame.
bool send_frame(int fd, char kind, const char* data, std::size_t size)
{
    std::size_t done = 0;
    do {
        const std::size_t piece = std::min(size - done, kMaxFrame);
        const char header[3] = {kind, static_cast<char>(piece >> 8), static_cast<char>(piece & 0xFF)};
        if (!write_all(fd, header, 3) || !write_all(fd, data + done, piece))
            return false;
        done += piece;
    } while (done < size);
    return true;
}

// Takes the whole frames at the front of `buffer`: `take(kind, bytes)` for each.
template <typename Take> void take_frames(std::string& buffer, Take take)
{
    // `at` is the start of the first frame not yet taken; an incomplete one stays in the buffer
    // for the next read to complete. The bytes given to `take` point into the buffer, so it must
    // copy what it keeps.
    std::size_t at = 0;
    while (buffer.size() - at >= 3) {
        // Without the unsigned casts a byte from 0x80 up could be sign-extended and spoil the
        // length. 0x01 0x04 gives 260.
        const std::size_t length =
            static_cast<unsigned char>(buffer[at + 1]) << 8 | static_cast<unsigned char>(buffer[at + 2]);
        if (buffer.size() - at - 3 < length)
            break;
        take(buffer[at], std::string_view(buffer).substr(at + 3, length));
        at += 3 + length;
    }
    buffer.erase(0, at);
}

// Reads what `fd` has into `buffer`; false at its end or on an error.
bool read_some(int fd, std::string& buffer)
{
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        // A non-blocking descriptor with nothing to read is still open: true, with `buffer`
        // unchanged.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n <= 0)
            return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

void set_window(int fd, std::string_view size)
{
    // Rows, then columns, high byte first: hex 00 19 00 50 is 25 rows of 80. A payload of another
    // length is ignored.
    if (size.size() != 4)
        return;
    winsize ws{};
    ws.ws_row =
        static_cast<unsigned short>(static_cast<unsigned char>(size[0]) << 8 | static_cast<unsigned char>(size[1]));
    ws.ws_col =
        static_cast<unsigned short>(static_cast<unsigned char>(size[2]) << 8 | static_cast<unsigned char>(size[3]));
    ioctl(fd, TIOCSWINSZ, &ws);
}

} // namespace

TerminalLink::~TerminalLink()
{
    close();
    remove_socket();
}

bool TerminalLink::listen(const std::string& self, std::vector<std::string>& command, std::string& error)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tavo-dap-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        error = std::string("cannot make a folder for the terminal's socket: ") + std::strerror(errno);
        return false;
    }
    // Kept as soon as the folder exists, so that the destructor removes it when a later step here
    // fails.
    folder_ = pattern;
    socket_path_ = folder_ + "/terminal";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof address.sun_path) {
        error = "the folder for the terminal's socket has too long a name: " + folder_;
        return false;
    }
    std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 1) != 0) {
        error = std::string("cannot make the terminal's socket: ") + std::strerror(errno);
        return false;
    }
    if (pipe2(stop_pipe_, O_CLOEXEC) != 0) {
        error = std::string("cannot make the terminal's socket: ") + std::strerror(errno);
        return false;
    }
    command = {self, "--terminal", socket_path_};
    return true;
}

// Waits for the connection and then the window's size under one deadline, so `seconds` covers
// both; cancel() ends either wait early. `gone` is called on the relay's thread, at most once.
bool TerminalLink::accept(double seconds, std::function<void()> gone, std::string& error)
{
    gone_ = std::move(gone);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    auto left_ms = [&]() {
        const auto left = deadline - std::chrono::steady_clock::now();
        return static_cast<int>(
            std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
    };
    while (socket_ < 0) {
        pollfd wait[2] = {{listener_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(wait, 2, left_ms()) <= 0 || wait[1].revents != 0) {
            error = "the editor's terminal did not start the program's console";
            return false;
        }
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ucred peer{};
        socklen_t size = sizeof peer;
        if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != getuid()) {
            ::close(connection); // only the user's own bridge
            continue;
        }
        socket_ = connection;
    }
    remove_socket();
    // The bridge tells its window's size first.
    std::string window;
    // A read may bring half a frame, so this loops until a whole 'w' has come. An incomplete frame
    // behind it stays in from_bridge_, where read_frames() goes on with it.
    while (window.empty()) {
        pollfd wait[2] = {{socket_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
        if (::poll(wait, 2, left_ms()) <= 0 || wait[1].revents != 0 || !read_some(socket_, from_bridge_)) {
            error = "the editor's terminal did not tell its size";
            return false;
        }
        take_frames(from_bridge_, [&](char kind, std::string_view bytes) {
            if (kind == 'w' && window.empty())
                window = std::string(bytes);
        });
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    const char* name = ptsname(master_);
    // Stays open until close(): on Linux, reading the master fails once nobody holds the slave,
    // and relay() would take that for the end of the drawing.
    slave_ = name != nullptr ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave_ < 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    set_window(master_, window);
    // Keys beyond what the terminal holds are dropped, never waited for:
    // the relay must keep taking the program's drawing.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // A bridge that takes nothing for this long counts as gone.
    timeval patience{2, 0};
    setsockopt(socket_, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
    relay_ = std::thread([this]() { relay(); });
    return true;
}

// Keys and sizes from the bridge; false once it is gone.
bool TerminalLink::read_frames()
{
    if (!read_some(socket_, from_bridge_))
        return false;
    take_frames(from_bridge_, [this](char kind, std::string_view bytes) {
        if (kind == 'k')
            (void)!::write(master_, bytes.data(), bytes.size());
        else if (kind == 'w')
            set_window(master_, bytes);
    });
    return true;
}

// Runs on its own thread until cancel(). After the bridge has left it still reads the master and
// drops the drawing, because a program writing to a full pseudo-terminal would block.
void TerminalLink::relay()
{
    bool master_open = true;
    // A failed send and a failed read both lead here; the exchange lets only the first of them
    // call gone_.
    auto bridge_left = [this]() {
        if (!bridge_gone_.exchange(true) && gone_)
            gone_();
    };
    // The program's drawing to the bridge; false when there is none now.
    std::string drawing;
    auto forward = [&]() {
        drawing.clear();
        if (!read_some(master_, drawing))
            master_open = false;
        if (drawing.empty())
            return false;
        if (!bridge_gone_ && !send_frame(socket_, 'o', drawing.data(), drawing.size()))
            bridge_left();
        return true;
    };
    for (;;) {
        // poll skips negative descriptors, so a bridge that left or a master at its end does not
        // wake the loop again and again.
        pollfd fds[3] = {{bridge_gone_ ? -1 : socket_, POLLIN, 0},
                         {master_open ? master_ : -1, POLLIN, 0},
                         {stop_pipe_[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            forward();
        if (fds[0].revents != 0 && !read_frames())
            bridge_left();
        if (fds[2].revents != 0) {
            while (master_open && forward()) {
            }
            return; // all the program drew is out
        }
    }
}

void TerminalLink::type_enter()
{
    if (master_ >= 0)
        (void)!::write(master_, "\r", 1);
}

void TerminalLink::cancel()
{
    // Nothing here reads this byte back, so the pipe stays readable and a wait begun later ends at
    // once too.
    if (stop_pipe_[1] >= 0)
        (void)!::write(stop_pipe_[1], "x", 1);
}

void TerminalLink::close()
{
    // The thread is joined before its descriptors are closed; otherwise it could use a number the
    // system had already given to another file. The -1 left in each makes a second call do
    // nothing.
    if (relay_.joinable()) {
        cancel();
        relay_.join();
    }
    for (int* fd : {&slave_, &master_, &socket_, &listener_, &stop_pipe_[0], &stop_pipe_[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
}

void TerminalLink::remove_socket()
{
    // The socket goes first, since rmdir takes only an empty folder. Clearing the names makes a
    // later call do nothing.
    if (!socket_path_.empty())
        ::unlink(socket_path_.c_str());
    if (!folder_.empty())
        ::rmdir(folder_.c_str());
    socket_path_.clear();
    folder_.clear();
}

// --- the bridge, in the editor's terminal ------------------------------------

namespace {

termios saved_modes;
bool modes_saved = false;
int window_pipe[2] = {-1, -1};

void restore_terminal()
{
    if (modes_saved)
        tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
}

void on_end_signal(int number)
{
    // The user's terminal would stay raw if the bridge simply died. Raising the signal again under
    // its default action still ends the process by that signal.
    restore_terminal();
    std::signal(number, SIG_DFL);
    std::raise(number);
}

// Only wakes the poll loop, which measures and sends; a frame sent from here could land in the
// middle of another.
void on_window_change(int) { (void)!::write(window_pipe[1], "w", 1); }

bool send_window(int socket_fd)
{
    winsize ws{};
    // Output that is no terminal, or reports a zero size, counts as 25 by 80, because accept() on
    // the other side waits for a size before it goes on.
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) {
        ws.ws_row = 25;
        ws.ws_col = 80;
    }
    const char size[4] = {static_cast<char>(ws.ws_row >> 8), static_cast<char>(ws.ws_row & 0xFF),
                          static_cast<char>(ws.ws_col >> 8), static_cast<char>(ws.ws_col & 0xFF)};
    return send_frame(socket_fd, 'w', size, 4);
}

} // namespace

// Returns 2 for a path too long, 1 when the connection, the pipe or the first size fails, and 0
// once the relaying has run.
int run_terminal_bridge(const std::string& socket_path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path.size() >= sizeof address.sun_path) {
        std::fprintf(stderr, "tavo-dap: the socket's name is too long: %s\n", socket_path.c_str());
        return 2;
    }
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    const int link = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (link < 0 || ::connect(link, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "tavo-dap: cannot reach the debugger at %s: %s\n", socket_path.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // Without this, writing to a link the debugger has closed would kill the bridge before
    // restore_terminal() runs.
    std::signal(SIGPIPE, SIG_IGN);
    if (pipe2(window_pipe, O_CLOEXEC) != 0)
        return 1;
    struct sigaction resize {};
    resize.sa_handler = on_window_change;
    sigaction(SIGWINCH, &resize, nullptr);
    if (isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_modes) == 0) {
        // Set before the handlers are installed, so that they find modes to restore from their
        // first signal on.
        modes_saved = true;
        for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(number, on_end_signal);
        termios raw = saved_modes;
        cfmakeraw(&raw);
        raw.c_lflag |= ISIG; // Ctrl+C still ends the bridge, and so the program
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    int status = 0;
    if (!send_window(link))
        status = 1;
    std::string from_adapter;
    bool input_open = true;
    while (status == 0) {
        pollfd fds[3] = {{link, POLLIN, 0}, {input_open ? STDIN_FILENO : -1, POLLIN, 0}, {window_pipe[0], POLLIN, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[2].revents != 0) {
            // Several changes may have left several bytes; one sending of the current size answers
            // them together.
            char drained[64];
            (void)!::read(window_pipe[0], drained, sizeof drained);
            send_window(link);
        }
        if (fds[1].revents != 0) {
            char keys[1024];
            const ssize_t n = ::read(STDIN_FILENO, keys, sizeof keys);
            if (n > 0)
                send_frame(link, 'k', keys, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                input_open = false;
        }
        if (fds[0].revents != 0) {
            if (!read_some(link, from_adapter))
                break; // the program's run is over
            take_frames(from_adapter, [](char kind, std::string_view bytes) {
                if (kind == 'o')
                    write_all(STDOUT_FILENO, bytes.data(), bytes.size());
            });
        }
    }
    restore_terminal();
    ::close(link);
    return status;
}

} // namespace tavodap
