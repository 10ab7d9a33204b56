// tavo-play: serves the page on which TAVO programs are written, compiled,
// read beside their NASM source and run, and the JSON API behind it.

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "api.h"
#include "settings.h"

namespace {

constexpr int kBacklog = 1024;

std::string this_program(const char* argv0)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : self.string();
}

// The root of the requests' folders: the given one, or a new one that is
// removed when the server stops.
struct WorkRoot {
    std::string path;
    bool made = false;
    explicit WorkRoot(const std::string& given)
    {
        if (!given.empty()) {
            path = given;
            return;
        }
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavo-play-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) {
            path = name.data();
            made = true;
        }
    }
    ~WorkRoot()
    {
        std::error_code ignored;
        if (made)
            std::filesystem::remove_all(path, ignored);
    }
};

// The content types of the page's files that the library does not know.
void add_content_types(httplib::Server& server)
{
    server.set_file_extension_and_mimetype_mapping("js", "text/javascript; charset=utf-8");
    server.set_file_extension_and_mimetype_mapping("mjs", "text/javascript; charset=utf-8");
    server.set_file_extension_and_mimetype_mapping("css", "text/css; charset=utf-8");
    server.set_file_extension_and_mimetype_mapping("html", "text/html; charset=utf-8");
}

} // namespace

int main(int argc, char** argv)
{
    play::Settings settings;
    int status = play::parse_command_line(argc, argv, settings);
    if (status >= 0)
        return status;
    if (!play::locate(settings, this_program(argv[0])))
        return 1;
    WorkRoot work_root(settings.work_dir);
    if (work_root.path.empty() || access(work_root.path.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "tavo-play: cannot use the work folder '%s'\n", work_root.path.c_str());
        return 1;
    }

    // Writes to clients that left must not end the server; SIGINT and
    // SIGTERM are taken by one thread, which stops the server cleanly.
    signal(SIGPIPE, SIG_IGN);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    httplib::Server server;
    const unsigned threads = settings.threads;
    server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server.set_keep_alive_max_count(1000);
    server.set_tcp_nodelay(true); // small answers go out at once, not after a delayed ACK
    server.set_default_headers(
        {{"X-Content-Type-Options", "nosniff"},
         {"Content-Security-Policy", "default-src 'self'; style-src 'self' 'unsafe-inline'; "
                                     "img-src 'self' data:; object-src 'none'; base-uri 'none'"}});
    add_content_types(server);
    if (!server.set_mount_point("/codemirror", settings.codemirror_dir) ||
        !server.set_mount_point("/", settings.web_dir)) {
        std::fprintf(stderr, "tavo-play: cannot serve the files of '%s'\n", settings.web_dir.c_str());
        return 1;
    }
    play::Assignments assignments;
    std::string error;
    if (!settings.assignments_dir.empty() && !assignments.load(settings.assignments_dir, error)) {
        std::fprintf(stderr, "tavo-play: %s\n", error.c_str());
        return 1;
    }
    play::Api api(settings, work_root.path, assignments);
    api.install(server);
    if (!settings.quiet)
        server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
            std::fprintf(stderr, "%s %s %s %d\n", req.remote_addr.c_str(), req.method.c_str(), req.path.c_str(),
                         res.status);
        });

    // The library listens with a backlog of 5, too few for a class that
    // opens the page at once: the socket is kept here and listened on again.
    int listening = -1;
    server.set_socket_options([&listening](int fd) {
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listening = fd;
    });

    int port = settings.port;
    if (port == 0)
        port = server.bind_to_any_port(settings.host);
    else if (!server.bind_to_port(settings.host, port))
        port = -1;
    if (port < 0) {
        std::fprintf(stderr, "tavo-play: cannot listen on %s port %d\n", settings.host.c_str(), settings.port);
        return 1;
    }
    if (listening >= 0)
        listen(listening, kBacklog);
    bool v6 = settings.host.find(':') != std::string::npos;
    std::printf("tavo-play: serving http://%s%s%s:%d/\n", v6 ? "[" : "", settings.host.c_str(), v6 ? "]" : "", port);
    std::fflush(stdout);

    std::thread stopper([&server, stop_signals] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        server.stop();
    });
    bool served = server.listen_after_bind();
    if (stopper.joinable()) {
        pthread_kill(stopper.native_handle(), SIGTERM); // when listening ended by itself
        stopper.join();
    }
    return served ? 0 : 1;
}
