// peak_rss OUT PROGRAM ARGS...: runs PROGRAM, writes its peak resident memory
// in KiB to the file OUT and ends with PROGRAM's exit status (128 + the
// signal if one ended it). A child's peak counts the memory it shared with
// its parent before exec, so the tests measure through this small process
// instead of forking themselves.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 125;
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 126;
    std::FILE* out = std::fopen(argv[1], "w");
    if (!out)
        return 126;
    std::fprintf(out, "%ld\n", usage.ru_maxrss);
    std::fclose(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
