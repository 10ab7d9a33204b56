// Helpers of the stress tests: a temporary folder, files written in pieces
// (a 100 MB source never sits in memory), and runs of tavo or nasm with
// their exit status, console output and peak resident memory.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "subprocess.h"

namespace stress {

namespace fs = std::filesystem;

using testing_support::read_file;
using testing_support::write_file;

// head, then body `repeat` times, then tail.
inline void write_repeated(const fs::path& path, const std::string& head, const std::string& body, long repeat,
                           const std::string& tail)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    // Whole bodies in chunks of about 64 KiB.
    std::string chunk;
    const long per_chunk = body.empty() ? 1 : std::max<long>(1, 65536 / static_cast<long>(body.size()));
    for (long i = 0; i < per_chunk; ++i)
        chunk += body;
    for (long left = repeat; left > 0; left -= per_chunk) {
        const long n = std::min(left, per_chunk);
        std::fwrite(chunk.data(), 1, body.size() * static_cast<std::size_t>(n), f);
    }
    std::fwrite(tail.data(), 1, tail.size(), f);
    std::fclose(f);
}

inline std::string repeat(const std::string& text, long n)
{
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(n));
    for (long i = 0; i < n; ++i)
        out += text;
    return out;
}

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "tavo-stress-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    fs::path path;
};

struct TRun {
    int status = -1;     // exit status, or 128 + signal
    std::string console; // standard output
    std::string errors;  // standard error
    long peak_rss_kb = 0;
};

// Runs argv in `folder`, through peak_rss; standard output and error are
// captured beside the folder.
inline TRun run(const fs::path& folder, std::vector<std::string> argv)
{
    const fs::path rss_path = folder.string() + ".rss";
    argv.insert(argv.begin(), {PEAK_RSS_BINARY, rss_path.string()});
    const testing_support::Outcome outcome = testing_support::run(argv, folder.string());
    TRun result;
    result.status = outcome.status;
    result.console = outcome.out;
    result.errors = outcome.err;
    result.peak_rss_kb = std::atol(read_file(rss_path).c_str());
    fs::remove(rss_path);
    return result;
}

inline TRun run_tavo(const fs::path& folder, const std::string& name) { return run(folder, {TAVO_BINARY, name}); }

// Assembles `nas` into `com`; the size of the program, or -1 on failure.
inline long assemble(const fs::path& folder, const std::string& nas, const std::string& com)
{
    const std::string nasm = NASM_BINARY;
    if (nasm.empty())
        return -1;
    const TRun r = run(folder, {nasm, "-f", "bin", nas, "-o", com});
    if (r.status != 0)
        return -1;
    return static_cast<long>(fs::file_size(folder / com));
}

inline bool have_nasm() { return std::string(NASM_BINARY) != ""; }

inline std::string heading() { return read_file(fs::path(GOLDEN_DIR) / "heading.txt"); }
inline std::string runtime_library() { return read_file(fs::path(GOLDEN_DIR) / "runtime_library.txt"); }

// The console of a compilation that ran to its end.
inline std::string summary(int errors, const std::string& before = "")
{
    return heading() + before + "Warnings: 0\r\nErrors: " + std::to_string(errors) + "\r\n\r\n" +
           (errors == 0 ? "Successful compiled!!!\r\n" : "File not compiled!!!\r\n");
}

inline std::string abort_console(const std::string& before = "")
{
    return heading() + before + "ABORT Compiling... Too much Errors\r\n";
}

// The error file of a compilation that ran to its end.
inline std::string error_file(const std::string& messages)
{
    return "Compiling ....\r\n" + messages +
           (messages.empty() ? "\r\nSuccessful compiled!!!\r\n\r\n" : "\r\nFile not compiled!!!\r\n\r\n");
}

// The size of the big inputs in MB (TAVO_STRESS_MB, default 16).
inline long stress_mb()
{
    const char* mb = std::getenv("TAVO_STRESS_MB");
    return mb && std::atol(mb) > 0 ? std::atol(mb) : 16;
}

// Silences the console (token codes, abort lines) of compilations run in
// this process while it lives.
class QuietConsole {
public:
    QuietConsole() : saved(dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietConsole()
    {
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    int saved;
};

inline std::string data_cell(long n) { return "_label" + std::to_string(n) + "_     DD 0\r\n"; }

// Text every output file starts with, and the label the main block follows.
constexpr const char* PROLOGUE = "BITS 16\r\nORG 100H\r\n\r\nPUSH CS\r\nPOP DS\r\nJMP _ENTRY_\r\n\r\n\r\n";
constexpr const char* ENTRY = "\r\n_ENTRY_:\r\n";
constexpr const char* PROGRAM_END = "\r\n\r\nINT 20H\r\n";
constexpr const char* FILE_END = "\r\n\r\nEND\r\n";

} // namespace stress
