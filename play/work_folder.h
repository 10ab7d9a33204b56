// The private folders in which requests assemble and run their programs:
// one root per server, one fresh folder below it per request, removed with
// everything in it when the request is done.
//
// Each folder's name carries its server's process id and start time, so
// that the folders of a server that was killed (and could not remove them)
// are known for what they are and removed when a server starts again in
// the same place, while those of a server still running are left alone.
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

// "request-" for the requests' folders, "tavo-play-" for the roots a server
// makes: the start of a marked name.
inline constexpr const char* kRequestFolder = "request-";
inline constexpr const char* kServerFolder = "tavo-play-";

// A new folder below `parent` named `kind` followed by this server's mark
// (mode 0700); empty when that failed.
std::string make_marked_folder(const std::string& parent, const std::string& kind);

// Removes the folders below `parent` named `kind` and a mark whose server
// is no longer running, if this process's user owns them. Returns how many.
int remove_leftovers(const std::string& parent, const std::string& kind);

// Writes `bytes` to a new file; false when that failed.
bool write_file(const std::string& path, const std::string& bytes);

// The whole file, or nothing when it cannot be read; at most `limit` bytes.
std::string read_file(const std::string& path, size_t limit);

} // namespace play
