// A private folder (mkdtemp, mode 0700) for the files of one assembly. It is
// removed with everything in it when the object goes, and also when the
// process is ended by SIGINT, SIGTERM, SIGHUP or SIGQUIT while it exists:
// then the assembler that runs in it is ended first.
#pragma once

#include <signal.h>
#include <string>
#include <sys/types.h>

namespace tavorun {

class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder() { remove(); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Makes the folder below $TMPDIR (or /tmp). One scratch folder at a
    // time: the signal handlers know only one.
    bool create(std::string& error);
    const std::string& path() const { return path_; }

    // The path of a file in the folder, which a signal removes too.
    std::string file(const std::string& name);

    // An assembler's process while it runs in a scratch folder: a signal
    // ends it before the folder is removed. Several may run at once.
    static void add_worker(pid_t pid);
    static void drop_worker(pid_t pid);
    // Kills every assembler registered (for a program that takes the
    // signals itself; each is reaped by the thread that started it).
    static void end_workers();

    void remove();

private:
    std::string path_;
    struct sigaction saved_[4] = {};
};

} // namespace tavorun
