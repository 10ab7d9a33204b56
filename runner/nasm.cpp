/*
 * Runs nasm as a child process inside a given folder and turns its outcome into true or a one-line
 * error. The arguments, file actions and signal settings are all prepared before the spawn, since
 * no code of this program runs in the child. The child's id is handed to ScratchFolder while
 * signals are blocked, and withdrawn once the child has been waited for.
 */
#include "nasm.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include "scratch_folder.h"

extern char** environ;

namespace tavorun {

namespace {

// The child starts with default signal actions (tavo-run may ignore
// SIGPIPE or catch SIGINT) and an empty signal mask.
void reset_signals(posix_spawnattr_t& attributes)
{
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Without these flags posix_spawn ignores the two sets stored above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// A file named "-x.NAS" is given as "./-x.NAS", so that nasm takes it for a file.
std::string not_an_option(const std::string& name) { return name.rfind('-', 0) == 0 ? "./" + name : name; }

std::string exit_text(int status)
{
    // The status is the raw one from waitpid: on Linux, 256 means a normal exit and reads "exit
    // status 1".
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return std::string("ended by signal ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

} // namespace

bool assemble(const std::string& folder, const std::string& nas_name, const std::string& com_name, std::string& error,
              const std::string& listing_name)
{
    std::vector<std::string> args = {
        "nasm", "-f", "bin", "-w-label-orphan", not_an_option(nas_name), "-o", not_an_option(com_name)};
    if (!listing_name.empty()) {
        args.push_back("-l");
        args.push_back(not_an_option(listing_name));
    }
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn;
    // the null pointer ends the list.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 2, 1);
    // The child alone changes folder, so the names given to nasm are relative to `folder`.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    reset_signals(attributes);

    // Signals wait until the scratch folder knows the child it must end.
    sigset_t blocked, before;
    // The child does not inherit this full mask, because its attributes give it an empty one.
    sigfillset(&blocked);
    sigprocmask(SIG_BLOCK, &blocked, &before);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "nasm", &actions, &attributes, argv.data(), environ);
    if (spawned == 0)
        ScratchFolder::add_worker(pid);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself, so errno is not consulted here.
    if (spawned == ENOENT) {
        error = "nasm, which assembles the program, is not installed (or not on PATH): install the Debian package "
                "nasm (apt-get install nasm)";
        return false;
    }
    if (spawned != 0) {
        error = std::string("cannot start nasm: ") + std::strerror(spawned);
        return false;
    }
    int status = 0;
    pid_t waited;
    // A signal handler may interrupt the wait; the child is still there, so wait again.
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    ScratchFolder::drop_worker(pid);
    if (waited != pid) {
        error = std::string("lost nasm: ") + std::strerror(errno);
        return false;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "nasm could not assemble " + nas_name + " (" + exit_text(status) + ")";
        return false;
    }
    return true;
}

} // namespace tavorun
