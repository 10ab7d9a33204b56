// The page's files: GET and HEAD of a path below the page's folder, or
// below CodeMirror's for /codemirror/. The folders are opened once, at the
// start (the server may run as a user that could not reach them by name),
// and a path is looked up below its folder only: no "..", no hidden
// names, nothing a link leads outside to. Range is not served (each answer
// is the whole file; Accept-Ranges says so).
#pragma once

#include <optional>
#include <string>

namespace play {

struct StaticFile {
    std::string content;
    std::string type; // Content-Type
};

class StaticFiles {
public:
    StaticFiles(const std::string& web_dir, const std::string& codemirror_dir);
    ~StaticFiles();
    StaticFiles(const StaticFiles&) = delete;
    StaticFiles& operator=(const StaticFiles&) = delete;

    // True when both folders could be opened.
    bool ready() const { return web_ >= 0 && codemirror_ >= 0; }
    // The file at `path` (decoded, "/" and "/x/" meaning their index.html),
    // or nothing when there is none.
    std::optional<StaticFile> find(const std::string& path) const;

private:
    int web_ = -1;
    int codemirror_ = -1;
};

// The path of a request target ("/a%20b/c.js?x" -> "/a b/c.js"): false
// when it is not one (no leading "/", a bad escape, a NUL).
bool decode_path(const std::string& target, std::string& path);

} // namespace play
