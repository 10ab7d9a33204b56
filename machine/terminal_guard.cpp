/*
 * Undoes changes to the terminal when a signal ends the process. The setters record in plain
 * globals what was changed and install the handler at the first change; the handler reads the two
 * flags, undoes what they name and raises the signal again. keep_modes must come before
 * modes_changed(true), because the handler restores the modes and descriptor it stored.
 */
#include "terminal_guard.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace tavorun::terminal_guard {

namespace {

termios saved_modes;
int modes_fd = -1;
volatile sig_atomic_t restore_modes = 0;
int screen_fd = -1;
volatile sig_atomic_t leave_screen = 0;
bool installed = false;

// Only async-signal-safe calls: tcsetattr, write, raise.
void put_back_and_reraise(int signal_number)
{
    if (restore_modes)
        tcsetattr(modes_fd, TCSANOW, &saved_modes);
    if (leave_screen) {
        // The - 1 leaves out the string's closing zero byte.
        ssize_t ignored = write(screen_fd, kLeaveScreen, sizeof kLeaveScreen - 1);
        (void)ignored;
    }
    // The handler was reset to the default on entry (SA_RESETHAND), and
    // SA_NODEFER lets the signal through at once.
    raise(signal_number);
}

void install()
{
    if (installed)
        return;
    installed = true;
    static const int kEnding[] = {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,  SIGFPE,
                                  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGXCPU, SIGXFSZ,
                                  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};
    struct sigaction action {};
    action.sa_handler = put_back_and_reraise;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // Takes over a signal only while its action is the default, so a SIGHUP ignored under nohup
    // stays ignored.
    auto guard = [&action](int signal_number) {
        struct sigaction old {};
        if (sigaction(signal_number, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
            sigaction(signal_number, &action, nullptr);
    };
    for (int signal_number : kEnding)
        guard(signal_number);
    // SIGRTMIN and SIGRTMAX are not compile-time constants in glibc, so these signals need a loop.
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        guard(signal_number);
}

} // namespace

void keep_modes(int fd, const termios& modes)
{
    saved_modes = modes;
    modes_fd = fd;
}

void modes_changed(bool changed)
{
    if (changed)
        install();
    restore_modes = changed ? 1 : 0;
}

void screen_entered(int fd, bool entered)
{
    if (entered)
        install();
    screen_fd = fd;
    leave_screen = entered ? 1 : 0;
}

} // namespace tavorun::terminal_guard
