/*
 * Finds the file for a request path and reads it whole into memory. decode_path() has to run
 * first: it undoes the %XX codes and ensures the leading '/' that find() cuts off. find() then
 * picks one of two folders, opened once by the constructor, tests the names and opens the file
 * below that folder. A failure on the way gives nullopt, without telling which step it was.
 */
#include "static_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace play {

namespace {

// Larger files are not the page's.
constexpr off_t kLargestFile = 16 << 20;

const char* type_of(std::string_view path)
{
    struct Type {
        std::string_view extension;
        const char* type;
    };
    static constexpr Type kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json; charset=utf-8"},
        {".map", "application/json; charset=utf-8"},
        {".txt", "text/plain; charset=utf-8"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
    };
    // The comparison is case-sensitive, and the path must be longer than the extension.
    for (const Type& t : kTypes)
        if (path.size() > t.extension.size() && path.substr(path.size() - t.extension.size()) == t.extension)
            return t.type;
    return "application/octet-stream";
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Every part of the path is a plain name: not empty, not "." or "..", not
// hidden.
bool plain_names(std::string_view relative)
{
    // Takes off one name per turn: "lib/../x" passes "lib" and fails at "..". A final '/' would
    // pass, but find() has added index.html by then.
    while (!relative.empty()) {
        const std::size_t slash = relative.find('/');
        const std::string_view name = relative.substr(0, slash);
        if (name.empty() || name.front() == '.')
            return false;
        if (slash == std::string_view::npos)
            break;
        relative.remove_prefix(slash + 1);
    }
    return true;
}

// Opens `relative` below the folder `root`, never outside it (links that
// lead out are refused by the kernel where it can, and ".." is never in
// the path).
int open_below(int root, const std::string& relative)
{
    open_how how{};
    how.flags = O_RDONLY | O_CLOEXEC | O_NOCTTY;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = syscall(SYS_openat2, root, relative.c_str(), &how, sizeof how);
    // Only a kernel without openat2 goes on to plain openat(); another error, such as the one for
    // a link that leads out, is final.
    if (fd >= 0 || errno != ENOSYS)
        return static_cast<int>(fd);
    return openat(root, relative.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
}

std::optional<std::string> read_whole(int fd)
{
    // The open descriptor is examined, not the path, so type and size belong to the very file that
    // is read.
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestFile)
        return std::nullopt;
    std::string content(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero here means the file has shrunk since fstat(); it is given up, not served short.
        if (n <= 0)
            return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return content;
}

// O_PATH gives a handle that serves as the starting point for opening files. On failure it is -1,
// and find() then finds nothing in that folder.
int open_folder(const std::string& path) { return open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

} // namespace

StaticFiles::StaticFiles(const std::string& web_dir, const std::string& codemirror_dir)
    : web_(open_folder(web_dir)), codemirror_(open_folder(codemirror_dir))
{
}

StaticFiles::~StaticFiles()
{
    if (web_ >= 0)
        close(web_);
    if (codemirror_ >= 0)
        close(codemirror_);
}

std::optional<StaticFile> StaticFiles::find(const std::string& path) const
{
    constexpr std::string_view kCodeMirror = "/codemirror/";
    const bool codemirror = std::string_view(path).substr(0, kCodeMirror.size()) == kCodeMirror;
    // "/codemirror/lib/a.js" gives "lib/a.js" in the CodeMirror folder; "/" leaves nothing and so
    // becomes index.html of the page.
    std::string relative = path.substr(codemirror ? kCodeMirror.size() : 1);
    if (relative.empty() || relative.back() == '/')
        relative += "index.html";
    if (!plain_names(relative))
        return std::nullopt;
    const int fd = open_below(codemirror ? codemirror_ : web_, relative);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> content = read_whole(fd);
    close(fd);
    if (!content)
        return std::nullopt;
    return StaticFile{std::move(*content), type_of(relative)};
}

bool decode_path(const std::string& target, std::string& path)
{
    const std::string_view raw = std::string_view(target).substr(0, target.find('?'));
    if (raw.empty() || raw.front() != '/')
        return false;
    path.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '%') {
            // Both digits must lie inside the text: "%41" gives 4 * 16 + 1 = 65, 'A', while a
            // final "%4" is refused. Decoding is done once, so "%2541" becomes "%41".
            const int high = i + 2 < raw.size() ? hex_digit(raw[i + 1]) : -1;
            const int low = high >= 0 ? hex_digit(raw[i + 2]) : -1;
            if (low < 0)
                return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // A zero byte would end the name early in the system call, which would then open another
        // file than the one plain_names() tested.
        if (c == '\0')
            return false;
        path += c;
    }
    return true;
}

} // namespace play
