// The private folders in which requests assemble and run their programs:
// one root per server, one fresh folder below it per request, removed with
// everything in it when the request is done.
#pragma once

#include <string>

namespace play {

class WorkFolder {
public:
    // A new, empty folder below `root` (mode 0700); empty() when that failed.
    explicit WorkFolder(const std::string& root);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool empty() const { return path_.empty(); }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes `bytes` to a new file; false when that failed.
bool write_file(const std::string& path, const std::string& bytes);

// The whole file, or nothing when it cannot be read; at most `limit` bytes.
std::string read_file(const std::string& path, size_t limit);

} // namespace play
