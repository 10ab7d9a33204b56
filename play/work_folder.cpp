/*
 * Makes, removes and cleans up folders whose names carry the mark of the process that made them,
 * and reads and writes whole files. make_marked_folder() puts own_mark() into each name.
 * remove_leftovers() takes the mark apart again and compares its start time with what /proc says
 * of that process id now. A WorkFolder owns one such folder from its constructor to its
 * destructor.
 */
#include "work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace play {

namespace {

// When the process `pid` started, in clock ticks after boot (the 22nd
// field of /proc/PID/stat); empty when there is no such process.
std::string start_time_of(const std::string& pid)
{
    std::ifstream in("/proc/" + pid + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may itself hold spaces and ')', so fields are counted from the last
    // ')'.
    const std::size_t end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos)
        return "";
    // After the name: state (field 3) ... starttime (field 22).
    std::size_t at = end_of_name + 1;
    // `at` begins on the space before field 3 and moves one field a turn, so after 19 turns it is
    // on the space before field 22.
    for (int field = 3; field < 22 && at != std::string::npos; ++field)
        at = stat.find(' ', at + 1);
    if (at == std::string::npos)
        return "";
    return stat.substr(at + 1, stat.find(' ', at + 1) - at - 1);
}

// "PID.START": this process, told apart from an earlier one of that id.
const std::string& own_mark()
{
    static const std::string mark = [] {
        const std::string pid = std::to_string(getpid());
        return pid + "." + start_time_of(pid);
    }();
    return mark;
}

// Whether the folder name `rest` (what follows the kind) is the mark of a
// server that has ended: "PID.START-XXXXXX".
bool mark_of_ended_server(const std::string& rest)
{
    const std::size_t dot = rest.find('.');
    const std::size_t dash = rest.find('-', dot == std::string::npos ? 0 : dot);
    if (dot == std::string::npos || dash == std::string::npos || dot == 0)
        return false;
    const std::string pid = rest.substr(0, dot);
    const std::string start = rest.substr(dot + 1, dash - dot - 1);
    // An empty start time is turned down because it would differ from that of any running process,
    // and a live server's folder would be taken for a leftover.
    if (pid.find_first_not_of("0123456789") != std::string::npos || start.empty() ||
        start.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // For "4711.98765-Ab12cd" this asks when process 4711 started. No such process gives "", and a
    // later process with the same id gives another number; both differ from "98765", so that
    // server has ended.
    return start_time_of(pid) != start;
}

} // namespace

std::string make_marked_folder(const std::string& parent, const std::string& kind)
{
    std::string pattern = parent + "/" + kind + own_mark() + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable copy ending in NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    return mkdtemp(name.data()) != nullptr ? std::string(name.data()) : std::string();
}

int remove_leftovers(const std::string& parent, const std::string& kind)
{
    DIR* folder = opendir(parent.c_str());
    if (folder == nullptr)
        return 0;
    // Paths are gathered first and removed after closedir(), so the folder does not change while
    // it is being read.
    std::vector<std::string> ended;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.compare(0, kind.size(), kind) != 0 || !mark_of_ended_server(name.substr(kind.size())))
            continue;
        struct stat st;
        // Without following links, a link with a matching name is not a folder here and is left
        // alone.
        if (fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == geteuid())
            ended.push_back(parent + "/" + name);
    }
    closedir(folder);
    int removed = 0;
    for (const std::string& path : ended) {
        std::error_code error;
        removed += std::filesystem::remove_all(path, error) > 0 ? 1 : 0;
    }
    return removed;
}

WorkFolder::WorkFolder(const std::string& root) : path_(make_marked_folder(root, kRequestFolder)) {}

WorkFolder::~WorkFolder()
{
    if (path_.empty())
        return;
    // With an error_code a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool write_file(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing writes out what is still buffered, so the result below covers a failure there too.
    out.close();
    return static_cast<bool>(out);
}

std::string read_file(const std::string& path, size_t limit)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    char buffer[65536];
    while (in && bytes.size() < limit) {
        // With a limit of 100000 the reads ask for 65536 and then 34464 bytes. A short read ends
        // the loop, but gcount() still tells how many bytes it brought.
        in.read(buffer, static_cast<std::streamsize>(std::min(sizeof buffer, limit - bytes.size())));
        bytes.append(buffer, static_cast<size_t>(in.gcount()));
    }
    return bytes;
}

} // namespace play
