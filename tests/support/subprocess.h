// Runs a program with a file as its standard input and captures its
// standard output and standard error: shared by every test that runs a
// program (golden cases, tavo-run, end-to-end, stress and docs tests).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files.h"

namespace testing_support {

struct Outcome {
    int status = -1; // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

inline bool file_exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Runs argv[0] with the file `input` (or /dev/null when empty) as standard
// input, in the folder `dir`. The output is captured in files beside the
// folder, so that the folder holds only what the program wrote.
inline Outcome run(const std::vector<std::string>& argv, const std::string& dir, const std::string& input = "")
{
    const std::string out_path = dir + ".stdout";
    const std::string err_path = dir + ".stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int in = open(input.empty() ? "/dev/null" : input.c_str(), O_RDONLY);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            outcome.status = 128 + WTERMSIG(status);
    }
    outcome.out = read_file(out_path);
    outcome.err = read_file(err_path);
    std::remove(out_path.c_str());
    std::remove(err_path.c_str());
    return outcome;
}

// A fresh, empty folder below $TMPDIR (or /tmp).
inline std::string make_temp_dir(const std::string& prefix)
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    char* made = mkdtemp(buf.data());
    return made ? std::string(made) : std::string();
}

inline void remove_tree(const std::string& dir)
{
    if (dir.empty())
        return;
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/rm", "rm", "-rf", dir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid > 0)
        waitpid(pid, &status, 0);
}

} // namespace testing_support
