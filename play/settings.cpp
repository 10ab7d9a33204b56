/*
 * Turns the command line into a filled Settings and finds the files and programs the server needs.
 * options_of() builds one table that serves both the parser and the --help text, each entry with a
 * function that checks a value and stores it in its field. parse_command_line() has to run before
 * locate(), which looks only for the paths the user left empty. Both explain a failure on stderr
 * and leave it to the caller to stop.
 */
#include "settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

namespace play {

namespace {

// One option. A switch's `take` is called with an empty text and must return true, because the
// message for a refused value prints `value`, which is nullptr for a switch.
struct Option {
    const char* name;  // without the leading --
    const char* value; // what the value is, for the usage; nullptr: a switch
    const char* text;
    std::function<bool(const std::string&)> take; // false: the value is wrong
};

// Takes plain decimal digits alone: a sign, a blank or a point refuses the text, where strtoull
// would accept "-1" and wrap it around. `value` is untouched on refusal.
bool whole_number(const std::string& text, uint64_t& value)
{
    // The largest number of 18 digits, 999999999999999999, is below 2^64, so strtoull cannot
    // overflow.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return false;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// A number of bytes, with K, M or G (1024-based) allowed after it.
bool byte_count(std::string text, uint64_t& value)
{
    // A unit of 1 stands for no suffix, and so tells below whether a letter has to be cut off.
    // "64K" gives the unit 1024 and the digits "64", so 65536; "K" alone leaves no digits and is
    // refused.
    uint64_t unit = 1;
    if (!text.empty() && (text.back() == 'K' || text.back() == 'k'))
        unit = 1ULL << 10;
    else if (!text.empty() && (text.back() == 'M' || text.back() == 'm'))
        unit = 1ULL << 20;
    else if (!text.empty() && (text.back() == 'G' || text.back() == 'g'))
        unit = 1ULL << 30;
    if (unit != 1)
        text.pop_back();
    if (!whole_number(text, value))
        return false;
    value *= unit;
    return true;
}

// Takes fractions and exponents as strtod does: "0.5" and "1e3" pass, "1e4" is above the limit of
// 3600. `value` is written even when the text is refused, so the caller has to go by the result.
bool seconds(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The empty text needs its own test, because strtod then leaves `end` at the terminator as if
    // all had been read. `*end` refuses a rest such as the "s" of "5s", and isfinite() the words
    // "inf" and "nan" that strtod knows.
    return !text.empty() && *end == '\0' && std::isfinite(value) && value > 0 && value <= 3600;
}

// The function returned keeps a reference to `field`, as do those of the other makers below, so
// the field must outlive it. Zero is refused unless the option gives it the meaning of no limit.
template <typename T> std::function<bool(const std::string&)> bytes_into(T& field, bool zero_allowed = false)
{
    return [&field, zero_allowed](const std::string& v) {
        uint64_t n = 0;
        if (!byte_count(v, n) || (n == 0 && !zero_allowed))
            return false;
        field = static_cast<T>(n);
        return true;
    };
}

// `most` is itself allowed and must fit T, since the number is cast without another check. Zero
// passes: for the port it means any free one, for some counts the default.
template <typename T> std::function<bool(const std::string&)> count_into(T& field, uint64_t most)
{
    return [&field, most](const std::string& v) {
        uint64_t n = 0;
        if (!whole_number(v, n) || n > most)
            return false;
        field = static_cast<T>(n);
        return true;
    };
}

// An empty text is refused, so `--web=` is a mistake and does not pass for a path left to
// locate().
std::function<bool(const std::string&)> text_into(std::string& field)
{
    return [&field](const std::string& v) {
        field = v;
        return !v.empty();
    };
}

std::function<bool(const std::string&)> seconds_into(double& field)
{
    return [&field](const std::string& v) { return seconds(v, field); };
}

// A host name as a browser sends it: letters, digits, '-' and '.'.
std::function<bool(const std::string&)> host_name_into(std::vector<std::string>& names)
{
    return [&names](const std::string& v) {
        // No ':' is in the set, so a name with a port is refused. Unlike the other options this
        // one appends, which makes it repeatable; 253 is the longest a DNS name can be in text.
        if (v.empty() || v.size() > 253 ||
            v.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-.") !=
                std::string::npos)
            return false;
        names.push_back(v);
        return true;
    };
}

std::vector<Option> options_of(Settings& s)
{
    return {
        {"host", "ADDRESS", "the address to listen on (default 127.0.0.1: this machine only)", text_into(s.host)},
        {"port", "N", "the port (default 8080; 0: any free port)", count_into(s.port, 65535)},
        {"max-source", "BYTES", "the largest source accepted, in bytes (K, M allowed; default 1M)",
         bytes_into(s.max_source)},
        {"max-input", "BYTES", "the largest standard input of a run (default 64K)", bytes_into(s.max_input)},
        {"max-output", "BYTES", "output of a run kept, the rest dropped and flagged (default 1M)",
         bytes_into(s.max_output)},
        {"time-limit", "SECONDS", "running time of a program (default 5)", seconds_into(s.time_limit)},
        {"max-instructions", "N", "stop a program after N instructions (default: not counted)",
         count_into(s.max_instructions, UINT64_MAX)},
        {"max-trace-steps", "N", "steps of a run that /api/trace records, 1 to 1000000 (default 10000)",
         [&s](const std::string& v) {
             // The range is tested before the assignment, so a refused number leaves the default
             // in place. The closing `> 0` only turns the assignment into a true result, as n is
             // at least 1 by then.
             uint64_t n = 0;
             return whole_number(v, n) && n >= 1 && n <= 1000000 && (s.max_trace_steps = n) > 0;
         }},
        {"max-runs", "N", "programs assembled and run at once (default: the number of cores)",
         count_into(s.max_runs, 4096)},
        {"queue", "N", "run requests that may wait for a turn; beyond, 503 (default 64)", count_into(s.queue, 100000)},
        {"max-compiles", "N", "compilations at once (default: the number of cores, at most 4)",
         count_into(s.max_compiles, 4096)},
        {"compile-queue", "N", "compilations that may wait for a turn; beyond, 503 (default 4096)",
         count_into(s.compile_queue, 1000000)},
        {"max-memory", "BYTES", "memory that requests may hold at once; beyond, they wait or get 503 (default 768M)",
         bytes_into(s.max_memory)},
        {"threads", "N", "threads that serve the connections (default: the number of cores, at most 4)",
         count_into(s.threads, 64)},
        {"max-connections", "N", "connections open at once (default 10000)", count_into(s.max_connections, 1000000)},
        {"max-connections-per-address", "N", "connections open at once from one address (default 2000)",
         count_into(s.max_connections_per_address, 1000000)},
        {"runs-per-second", "N",
         "runs, traces and Tests a second from one address; beyond, 429 (default 200; 0: no limit)",
         [&s](const std::string& v) {
             // Zero is a valid value here, so the comma operator yields true whatever was stored;
             // the assignment's own value would make 0 look refused.
             uint64_t n = 0;
             return whole_number(v, n) && n <= 1000000 && ((s.runs_per_second = static_cast<double>(n)), true);
         }},
        {"idle-timeout", "SECONDS", "how long a kept-alive connection waits for its next request (default 120)",
         seconds_into(s.idle_timeout)},
        {"header-timeout", "SECONDS", "time a request's header may take to arrive (default 10)",
         seconds_into(s.header_timeout)},
        {"body-timeout", "SECONDS", "time a request's body may take to arrive (default 60)",
         seconds_into(s.body_timeout)},
        {"allow-host", "NAME", "also answer requests for the host NAME, such as the name a proxy serves (repeatable)",
         host_name_into(s.allowed_hosts)},
        {"user", "NAME", "started as root, run as this user (default nobody)", text_into(s.user)},
        {"nasm-time", "SECONDS", "time the assembler may take (default 10)", seconds_into(s.nasm_seconds)},
        {"nasm-memory", "BYTES", "address space of the assembler (default 1024M; 0: no limit)",
         bytes_into(s.nasm_memory, true)},
        {"run-memory", "BYTES", "address space of tavo-run (default 4096M; 0: no limit)",
         bytes_into(s.run_memory, true)},
        {"tavo-run", "PATH", "the runner (default: tavo-run beside tavo-play)", text_into(s.tavo_run)},
        {"nasm", "PATH", "the assembler (default: nasm on PATH)", text_into(s.nasm)},
        {"web", "DIR", "the page's files (default: installed beside tavo-play)", text_into(s.web_dir)},
        {"codemirror", "DIR", "CodeMirror 5 (default: Debian's libjs-codemirror)", text_into(s.codemirror_dir)},
        {"examples", "DIR", "the example programs of the menu (default: the installed examples)",
         text_into(s.examples_dir)},
        {"work-dir", "DIR", "requests work in fresh folders below DIR (default: a new folder in $TMPDIR)",
         text_into(s.work_dir)},
        {"assignments", "DIR", "assignments with test cases, one folder each (see man tavo-play); none by default",
         text_into(s.assignments_dir)},
        {"tavo-test", "PATH", "the tester of the assignments (default: tavo-test beside tavo-play)",
         text_into(s.tavo_test)},
        {"quiet", nullptr, "no line per request on standard error",
         [&s](const std::string&) { return s.quiet = true; }},
    };
}

void print_usage(std::FILE* to, const std::vector<Option>& options)
{
    std::fputs("usage: tavo-play [options]\n"
               "Serves a page on which TAVO programs are written, compiled, shown as NASM\n"
               "source beside their lines and run (with tavo-run), and its JSON API.\n\n"
               "options:\n",
               to);
    for (const Option& o : options) {
        // The left column is 24 wide. "--port=N" has 8 characters and shares its line with the
        // text; "--max-connections-per-address=N" has 31, so its text goes on the next line.
        std::string left = std::string("--") + o.name + (o.value ? std::string("=") + o.value : "");
        if (left.size() > 24)
            std::fprintf(to, "  %s\n  %-24s %s\n", left.c_str(), "", o.text);
        else
            std::fprintf(to, "  %-24s %s\n", left.c_str(), o.text);
    }
    std::fputs("  --help                   print this text\n"
               "  --version                print the name and version\n",
               to);
}

bool is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder passes access() with X_OK when it may be searched, so folders are ruled out separately.
bool is_program(const std::string& path) { return access(path.c_str(), X_OK) == 0 && !is_directory(path); }

std::string folder_of(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// The first candidate that `fits`, or the first when none does (so that the
// message names where it was looked for).
std::string first_of(const std::vector<std::string>& candidates, const std::function<bool(const std::string&)>& fits)
{
    for (const std::string& c : candidates)
        if (fits(c))
            return c;
    return candidates.front();
}

std::string on_path(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to two usual folders, while one that is set but empty finds
    // nothing.
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        size_t colon = rest.find(':');
        std::string folder(rest.substr(0, colon));
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (!folder.empty() && is_program(folder + "/" + name))
            return folder + "/" + name;
    }
    return "";
}

// realpath() also follows links and needs the file to exist. When it fails the path comes back as
// given, so that check() can name it in its message.
std::string absolute(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr)
        return path;
    std::string result = resolved;
    std::free(resolved);
    return result;
}

bool check(bool ok, const std::string& what, const std::string& path, const char* remedy)
{
    if (!ok)
        std::fprintf(stderr, "tavo-play: %s not found at '%s'%s\n", what.c_str(), path.c_str(), remedy);
    return ok;
}

} // namespace

// Goes from left to right and stops at the first mistake, --help or --version, so what stands
// after it is not looked at. A repeated option overwrites its earlier value, except --allow-host,
// which collects.
int parse_command_line(int argc, char** argv, Settings& settings)
{
    std::vector<Option> options = options_of(settings);
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help") {
            print_usage(stdout, options);
            return 0;
        }
        if (arg == "--version") {
            std::puts("tavo-play " TAVO_VERSION);
            return 0;
        }
        size_t equals = arg.find('=');
        std::string name = arg.substr(0, equals);
        const Option* found = nullptr;
        for (const Option& o : options)
            if (name == std::string("--") + o.name)
                found = &o;
        if (found == nullptr) {
            std::fprintf(stderr, "tavo-play: unknown option '%s' (see tavo-play --help)\n", arg.c_str());
            return 2;
        }
        std::string value;
        // Both "--port=80" and "--port 80" work; the second form steps `i` over the argument it
        // uses. What remains is an option that needs a value and stands last, or a switch given
        // one, as in "--quiet=1".
        if (found->value != nullptr && equals != std::string::npos)
            value = arg.substr(equals + 1);
        else if (found->value != nullptr && i + 1 < argc)
            value = argv[++i];
        else if (found->value != nullptr || equals != std::string::npos) {
            std::fprintf(stderr, "tavo-play: %s %s\n", name.c_str(),
                         found->value ? (std::string("needs a value: ") + name + "=" + found->value).c_str()
                                      : "takes no value");
            return 2;
        }
        if (!found->take(value)) {
            std::fprintf(stderr, "tavo-play: '%s' is not a good value for %s=%s\n", value.c_str(), name.c_str(),
                         found->value);
            return 2;
        }
    }
    // hardware_concurrency() may return 0 when the number is not known, and a 0 must not stay in
    // the settings. With 16 cores the defaults become 16 runs, 4 compilations and 4 threads; with
    // 2 cores, 2 of each.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    if (settings.max_runs == 0)
        settings.max_runs = cores;
    // More compilations at once than this only wait for the compiler (it
    // runs one at a time): four overlap their reading and writing of JSON.
    if (settings.max_compiles == 0)
        settings.max_compiles = std::min(cores, 4u);
    if (settings.threads == 0)
        settings.threads = std::min(cores, 4u);
    return -1;
}

// Three steps in a fixed order: fill in what is empty, make the programs' paths absolute, then
// check, so that the messages show the paths that will be used.
bool locate(Settings& s, const std::string& program_path)
{
    const std::string here = folder_of(program_path);
    if (s.web_dir.empty())
        s.web_dir = first_of({here + "/../share/tavo/play", TAVO_PLAY_SOURCE_WEB}, is_directory);
    if (s.examples_dir.empty())
        s.examples_dir = first_of({here + "/../share/doc/tavo/examples", TAVO_PLAY_SOURCE_EXAMPLES}, is_directory);
    if (s.codemirror_dir.empty())
        s.codemirror_dir = TAVO_PLAY_CODEMIRROR;
    if (s.tavo_run.empty())
        s.tavo_run = first_of({here + "/tavo-run", TAVO_PLAY_BUILT_TAVO_RUN}, is_program);
    if (s.nasm.empty())
        s.nasm = on_path("nasm");
    // The tester is looked for only when there are assignments, and only then is its absence a
    // failure below.
    if (s.tavo_test.empty() && !s.assignments_dir.empty())
        s.tavo_test = first_of({here + "/tavo-test", TAVO_PLAY_BUILT_TAVO_TEST}, is_program);
    // The children start in their own folders: their paths must not be relative.
    s.tavo_run = absolute(s.tavo_run);
    s.tavo_test = s.tavo_test.empty() ? s.tavo_test : absolute(s.tavo_test);
    s.nasm = s.nasm.empty() ? s.nasm : absolute(s.nasm);
    // check() stands before `&& ok`, so it runs even after an earlier failure and one start
    // reports each missing item.
    bool ok = check(is_directory(s.web_dir), "the page", s.web_dir, " (give --web=DIR)");
    ok = check(is_directory(s.examples_dir), "the examples", s.examples_dir, " (give --examples=DIR)") && ok;
    ok = check(is_directory(s.codemirror_dir) && is_directory(s.codemirror_dir + "/lib"), "CodeMirror",
               s.codemirror_dir, " (apt-get install libjs-codemirror, or give --codemirror=DIR)") &&
         ok;
    ok = check(is_program(s.tavo_run), "tavo-run", s.tavo_run, " (give --tavo-run=PATH)") && ok;
    if (!s.assignments_dir.empty())
        ok = check(is_program(s.tavo_test), "tavo-test", s.tavo_test, " (give --tavo-test=PATH)") && ok;
    ok = check(!s.nasm.empty() && is_program(s.nasm), "nasm", s.nasm.empty() ? "PATH" : s.nasm,
               " (apt-get install nasm, or give --nasm=PATH)") &&
         ok;
    return ok;
}

} // namespace play
