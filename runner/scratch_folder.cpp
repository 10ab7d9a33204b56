#include "scratch_folder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tavorun {

namespace {

const int kSignals[4] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// What the signal handler removes, in fixed storage: a handler may only
// call async-signal-safe functions (kill, waitpid, unlink, rmdir, raise).
constexpr int kMaxFiles = 4;
char g_folder[PATH_MAX];
char g_files[kMaxFiles][PATH_MAX];
volatile sig_atomic_t g_file_count = 0;
volatile sig_atomic_t g_active = 0;

// The assemblers running, several at once in a program that assembles in
// parallel threads (0: a free slot). Lock-free atomics, which a handler
// may read.
constexpr int kMaxWorkers = 64;
std::atomic<pid_t> g_workers[kMaxWorkers];

void remove_registered()
{
    for (std::atomic<pid_t>& worker : g_workers) {
        const pid_t pid = worker.load();
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    for (int i = 0; i < g_file_count; ++i)
        unlink(g_files[i]);
    rmdir(g_folder);
}

extern "C" void remove_and_end(int signal_number)
{
    if (g_active)
        remove_registered();
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
    raise(signal_number); // delivered, with the default action, when the handler returns
}

bool copy_path(char* to, const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return false;
    std::memcpy(to, path.c_str(), path.size() + 1);
    return true;
}

} // namespace

bool ScratchFolder::create(std::string& error)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/tavo-run-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr || !copy_path(g_folder, buffer.data())) {
        error = "cannot make a temporary folder from '" + pattern + "': " + std::strerror(errno);
        return false;
    }
    path_ = buffer.data();
    g_file_count = 0;
    g_active = 1;
    struct sigaction handler = {};
    handler.sa_handler = remove_and_end;
    sigemptyset(&handler.sa_mask);
    for (int s : kSignals)
        sigaddset(&handler.sa_mask, s);
    for (int i = 0; i < 4; ++i)
        sigaction(kSignals[i], &handler, &saved_[i]);
    return true;
}

std::string ScratchFolder::file(const std::string& name)
{
    const std::string path = path_ + "/" + name;
    if (g_file_count < kMaxFiles && copy_path(g_files[g_file_count], path))
        g_file_count = g_file_count + 1;
    return path;
}

void ScratchFolder::add_worker(pid_t pid)
{
    for (std::atomic<pid_t>& worker : g_workers) {
        pid_t free = 0;
        if (worker.compare_exchange_strong(free, pid))
            return;
    }
    // More at once than the slots: this one is not ended by a signal, and
    // ends by itself when its input is gone.
}

void ScratchFolder::drop_worker(pid_t pid)
{
    for (std::atomic<pid_t>& worker : g_workers) {
        pid_t mine = pid;
        if (worker.compare_exchange_strong(mine, 0))
            return;
    }
}

void ScratchFolder::end_workers()
{
    for (std::atomic<pid_t>& worker : g_workers) {
        const pid_t pid = worker.load();
        if (pid > 0)
            kill(pid, SIGKILL);
    }
}

void ScratchFolder::remove()
{
    if (path_.empty())
        return;
    // Whatever is in the folder goes, also a file the assembler made besides
    // the ones registered.
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlink((path_ + "/" + entry->d_name).c_str());
        closedir(d);
    }
    rmdir(path_.c_str());
    g_active = 0;
    for (int i = 0; i < 4; ++i)
        sigaction(kSignals[i], &saved_[i], nullptr);
    path_.clear();
}

} // namespace tavorun
