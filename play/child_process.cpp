#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace play {

namespace {

using Clock = std::chrono::steady_clock;

// How often a running child's client is looked at.
constexpr auto kWatchInterval = std::chrono::milliseconds(50);

struct Pipe {
    int read_end = -1;
    int write_end = -1;
    bool open()
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read_end = fds[0];
        write_end = fds[1];
        return true;
    }
    void close_read()
    {
        if (read_end >= 0)
            close(read_end);
        read_end = -1;
    }
    void close_write()
    {
        if (write_end >= 0)
            close(write_end);
        write_end = -1;
    }
    ~Pipe()
    {
        close_read();
        close_write();
    }
};

void limit(int resource, rlim_t soft, rlim_t hard)
{
    rlimit value{soft, hard};
    setrlimit(resource, &value);
}

// What the child needs, made before it starts; `failure` is written by the
// child (it shares the parent's memory until its exec).
struct Start {
    const ChildRequest* request;
    char* const* argv;
    char* const* environment;
    int input, output, error;
    pid_t server;
    volatile int failure = 0; // errno of the step that failed
};

// In the child between vfork and exec: only system calls, no allocation.
// The parent's thread waits meanwhile; its other threads may hold any lock.
[[noreturn]] void become_child(Start& start)
{
    // Killed with the server; a server killed before this line is seen as
    // a new parent.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != start.server)
        _exit(127);
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // An ignored signal stays ignored across exec: the server ignores SIGPIPE.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP)
            sigaction(s, &default_action, nullptr);

    const ChildLimits& limits = start.request->limits;
    rlim_t cpu = static_cast<rlim_t>(limits.cpu_seconds);
    limit(RLIMIT_CPU, cpu, cpu + 1);
    if (limits.memory_bytes > 0)
        limit(RLIMIT_AS, limits.memory_bytes, limits.memory_bytes);
    limit(RLIMIT_FSIZE, limits.file_bytes, limits.file_bytes);
    limit(RLIMIT_CORE, 0, 0);

    if (dup2(start.input, 0) < 0 || dup2(start.output, 1) < 0 || dup2(start.error, 2) < 0 ||
        chdir(start.request->folder.c_str()) != 0) {
        start.failure = errno;
        _exit(127);
    }
    // Whatever else is open (other clients' sockets, other children's
    // pipes, made by other threads without O_CLOEXEC) ends at the exec.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    if (start.request->program >= 0)
        execveat(start.request->program, "", start.argv, start.environment, AT_EMPTY_PATH);
    else
        execve(start.argv[0], start.argv, start.environment);
    start.failure = errno;
    _exit(127);
}

// vfork, not fork: the server's threads and memory are not copied, so
// children start quickly however busy the server is. Nothing here changes
// after the vfork, so nothing is clobbered.
pid_t spawn(Start& start)
{
    pid_t pid = vfork();
    if (pid == 0)
        become_child(start);
    return pid;
}

// Hands what is there to `take`; false at the end of the stream.
bool pass_on(int fd, const std::function<void(const char*, std::size_t)>& take)
{
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false;
    take(buffer, static_cast<std::size_t>(n));
    return true;
}

// Reads what is there into `kept` up to `room` bytes, dropping the rest;
// false at the end of the stream.
bool drain(int fd, std::string& kept, size_t room, bool& truncated)
{
    return pass_on(fd, [&](const char* bytes, std::size_t got) {
        size_t take = kept.size() < room ? std::min(room - kept.size(), got) : 0;
        kept.append(bytes, take);
        truncated = truncated || take < got;
    });
}

bool has_data(int fd)
{
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

void take_status(int status, ChildResult& result)
{
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
}

} // namespace

ChildResult run_child(const ChildRequest& request)
{
    ChildResult result;
    std::vector<char*> argv;
    for (const std::string& a : request.argv)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    for (const std::string& e : request.environment)
        environment.push_back(const_cast<char*>(e.c_str()));
    environment.push_back(nullptr);

    int input = open(request.input_file.empty() ? "/dev/null" : request.input_file.c_str(), O_RDONLY | O_CLOEXEC);
    Pipe output, error;
    if (input < 0 || !output.open() || !error.open()) {
        result.error = std::string("cannot prepare a child process: ") + std::strerror(errno);
        if (input >= 0)
            close(input);
        return result;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                          std::chrono::duration<double>(request.limits.wall_seconds));

    Start start{&request, argv.data(), environment.data(), input, output.write_end, error.write_end, getpid()};
    pid_t pid = spawn(start);
    close(input);
    output.close_write();
    error.close_write();
    if (pid < 0) {
        result.error = std::string("cannot start a child process: ") + std::strerror(errno);
        return result;
    }
    // The child has run up to its exec, or failed before.
    if (start.failure != 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        result.error = "cannot run " + request.argv[0] + ": " + std::strerror(start.failure);
        return result;
    }
    result.started = true;

    bool error_truncated = false;
    // Standard output, standard error, then the other streams. The loop
    // ends when the first two are closed (the child has ended: the others
    // may never have been opened by it), and what is left in the others is
    // read after.
    std::vector<pollfd> fds = {{output.read_end, POLLIN, 0}, {error.read_end, POLLIN, 0}};
    for (const ChildStream& stream : request.streams)
        fds.push_back({stream.fd, POLLIN, 0});
    auto read_stream = [&](std::size_t i) {
        if (i == 0)
            return drain(fds[i].fd, result.output, request.limits.output_bytes, result.output_truncated);
        if (i == 1)
            return drain(fds[i].fd, result.error, request.limits.error_bytes, error_truncated);
        return pass_on(fds[i].fd, request.streams[i - 2].take);
    };
    bool killed = false;
    auto kill_group = [&] {
        if (!killed)
            kill(-pid, SIGKILL);
        killed = true;
    };
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        auto now = Clock::now();
        if (now >= deadline) {
            result.timed_out = true;
            break;
        }
        if (request.abandoned && request.abandoned()) {
            result.was_abandoned = true;
            break;
        }
        auto wait = std::min<Clock::duration>(deadline - now, kWatchInterval);
        int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1;
        if (poll(fds.data(), fds.size(), ms) < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            if (!read_stream(i))
                fds[i].fd = -1;
        }
    }
    for (std::size_t i = 2; i < fds.size(); ++i)
        while (fds[i].fd >= 0 && read_stream(i) && !result.timed_out && !result.was_abandoned && has_data(fds[i].fd))
            ;
    if (result.timed_out || result.was_abandoned)
        kill_group();

    // Both streams are closed: the child is ending (or was killed).
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, killed ? 0 : WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return result;
        if (done == 0 && Clock::now() >= deadline) {
            result.timed_out = true;
            kill_group();
        } else if (done == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    take_status(status, result);
    return result;
}

} // namespace play
