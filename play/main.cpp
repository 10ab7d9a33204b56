// tavo-play: serves the page on which TAVO programs are written, compiled,
// read beside their NASM source and run, and the JSON API behind it.

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "api.h"
#include "assignments.h"
#include "examples.h"
#include "http_server.h"
#include "memory_budget.h"
#include "privileges.h"
#include "settings.h"
#include "site.h"
#include "static_files.h"
#include "work_folder.h"

namespace {

// File descriptors kept for what is not a connection: children's pipes,
// the files read and written.
constexpr rlim_t kSpareFiles = 256;

std::string this_program(const char* argv0)
{
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(argv0) : self.string();
}

// As many open files as the system lets this process have: each
// connection is one. Returns how many connections that leaves room for.
rlim_t raise_file_limit()
{
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 1024 - kSpareFiles;
    if (files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    return files.rlim_cur > 2 * kSpareFiles ? files.rlim_cur - kSpareFiles : files.rlim_cur / 2;
}

// Large blocks (request bodies, answers) are mapped and unmapped whole,
// so that what a large request took goes back to the system when it is
// done; few arenas, so that little is kept aside thread by thread.
void tune_allocator()
{
    mallopt(M_MMAP_THRESHOLD, 256 << 10);
    mallopt(M_ARENA_MAX, 8);
}

// The root of the requests' folders: the given one, or a new one in
// $TMPDIR that is removed when the server stops. Made after root is given
// up, so that it belongs to the server's user.
struct WorkRoot {
    std::string path;
    bool made = false;
    explicit WorkRoot(const std::string& given)
    {
        if (!given.empty()) {
            path = given;
        } else {
            const char* tmp = std::getenv("TMPDIR");
            const std::string parent = tmp && *tmp ? tmp : "/tmp";
            play::remove_leftovers(parent, play::kServerFolder);
            path = play::make_marked_folder(parent, play::kServerFolder);
            made = !path.empty();
        }
        if (!path.empty())
            play::remove_leftovers(path, play::kRequestFolder);
    }
    ~WorkRoot()
    {
        std::error_code ignored;
        if (made)
            std::filesystem::remove_all(path, ignored);
    }
};

int open_program(const std::string& path) { return open(path.c_str(), O_PATH | O_CLOEXEC); }

play::HttpLimits limits_of(const play::Settings& settings, rlim_t files)
{
    play::HttpLimits limits;
    limits.connections = std::min<std::size_t>(settings.max_connections, files);
    limits.connections_per_address = settings.max_connections_per_address;
    // A source byte is at most 6 bytes of JSON ("\u0001").
    limits.body_bytes = 6 * (settings.max_source + settings.max_input) + (64 << 10);
    limits.idle_seconds = settings.idle_timeout;
    limits.header_seconds = settings.header_timeout;
    limits.body_seconds = settings.body_timeout;
    return limits;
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
    // Writes to clients that left must not end the server.
    signal(SIGPIPE, SIG_IGN);
    tune_allocator();
    const rlim_t files = raise_file_limit();

    std::optional<play::Account> account;
    std::string error;
    if (!play::account_to_become(settings.user, account, error)) {
        std::fprintf(stderr, "tavo-play: %s\n", error.c_str());
        return 1;
    }
    // What is reached by name is reached now, before root is given up.
    play::StaticFiles static_files(settings.web_dir, settings.codemirror_dir);
    if (!static_files.ready()) {
        std::fprintf(stderr, "tavo-play: cannot serve the files of '%s'\n", settings.web_dir.c_str());
        return 1;
    }
    settings.tavo_run_program = open_program(settings.tavo_run);
    settings.nasm_program = open_program(settings.nasm);
    if (!settings.tavo_test.empty())
        settings.tavo_test_program = open_program(settings.tavo_test);
    std::string examples = play::examples_json(settings.examples_dir);
    // The assignments are read whole as the user who starts the server:
    // their folder need not be readable to the one it becomes.
    play::Assignments assignments;
    if (!settings.assignments_dir.empty() && !assignments.load(settings.assignments_dir, error)) {
        std::fprintf(stderr, "tavo-play: %s\n", error.c_str());
        return 1;
    }

    play::MemoryBudget memory(settings.max_memory);
    std::optional<play::Site> site;
    play::HttpServer server(
        limits_of(settings, files), memory,
        [&site](play::HttpRequest request, play::Reply reply) { site->handle(std::move(request), std::move(reply)); },
        [&site](int code, const std::string& why) { return site->refusal(code, why); }, !settings.quiet);
    if (!server.listen(settings.host, settings.port, error)) {
        std::fprintf(stderr, "tavo-play: %s\n", error.c_str());
        return 1;
    }
    if (account) {
        if (!settings.work_dir.empty() && !play::hand_over_folder(settings.work_dir, *account, error)) {
            std::fprintf(stderr, "tavo-play: %s\n", error.c_str());
            return 1;
        }
        if (!play::become(*account, error)) {
            std::fprintf(stderr, "tavo-play: %s\n", error.c_str());
            return 1;
        }
    }

    WorkRoot work_root(settings.work_dir);
    if (work_root.path.empty() || access(work_root.path.c_str(), W_OK | X_OK) != 0) {
        std::fprintf(stderr, "tavo-play: cannot use the work folder '%s'\n", work_root.path.c_str());
        return 1;
    }
    play::Api api(settings, work_root.path, std::move(examples), assignments, memory);
    site.emplace(settings, static_files, api);

    bool v6 = settings.host.find(':') != std::string::npos;
    std::printf("tavo-play: serving http://%s%s%s:%d/\n", v6 ? "[" : "", settings.host.c_str(), v6 ? "]" : "",
                server.port());
    std::fflush(stdout);
    server.run(settings.threads);
    // Waiting requests are refused and running ones stopped (their clients
    // count as gone) before the connections go.
    api.stop();
    return 0;
}
