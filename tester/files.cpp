/*
 * Reads files and folders and takes file names apart. Failures to read come back as false with a
 * message in `error`. folder_names sorts with natural_less, which orders runs of digits by their
 * value, while upper_extension and stem split a name at the same dot, so that the two fit
 * together.
 */
#include "files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runner/file_bytes.h"
#include "shown_text.h"

namespace tavotest {

bool read_whole_file(const std::string& path, uint64_t limit, std::string& bytes, std::string& error)
{
    switch (tavorun::read_file_bytes(path, limit, bytes)) {
    case tavorun::FileRead::kRead: return true;
    case tavorun::FileRead::kTooLarge:
        error = "'" + shown_name(path) + "' is larger than " + std::to_string(limit) + " bytes";
        return false;
    case tavorun::FileRead::kCannotOpen:
    case tavorun::FileRead::kCannotRead: break;
    }
    error = "cannot read '" + shown_name(path) + "': " + std::strerror(errno);
    return false;
}

Entry entry_kind(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a link to a file counts as a file. Every failure counts as
    // missing, a path that may not be searched included.
    if (stat(path.c_str(), &st) != 0)
        return Entry::kMissing;
    if (S_ISREG(st.st_mode))
        return Entry::kFile;
    if (S_ISDIR(st.st_mode))
        return Entry::kFolder;
    return Entry::kOther;
}

bool folder_names(const std::string& folder, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        error = "cannot read the folder '" + shown_name(folder) + "': " + std::strerror(errno);
        return false;
    }
    // readdir returns null both at the end and on an error; errno tells them apart only if it was
    // cleared before.
    errno = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    // Saved at once, because closedir may change errno.
    const int read_error = errno;
    closedir(dir);
    if (read_error != 0) {
        error = "cannot read the folder '" + shown_name(folder) + "': " + std::strerror(read_error);
        return false;
    }
    std::sort(names.begin(), names.end(), natural_less);
    return true;
}

bool natural_less(const std::string& a, const std::string& b)
{
    // The cast matters: isdigit is undefined for negative values, which bytes above 127 have where
    // char is signed.
    const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            size_t i_end = i, j_end = j;
            while (i_end < a.size() && digit(a[i_end]))
                ++i_end;
            while (j_end < b.size() && digit(b[j_end]))
                ++j_end;
            // Leading zeros aside, the longer run is the larger number.
            size_t i_first = i, j_first = j;
            // Stops before the last digit, so "000" still leaves "0".
            while (i_first + 1 < i_end && a[i_first] == '0')
                ++i_first;
            while (j_first + 1 < j_end && b[j_first] == '0')
                ++j_first;
            // Compared as text, so no number is too long. For "case2" and "case10" the runs are
            // "2" and "10", and the shorter goes first; at equal length, text order is number
            // order.
            const std::string x = a.substr(i_first, i_end - i_first), y = b.substr(j_first, j_end - j_first);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (x != y)
                return x < y;
            i = i_end;
            j = j_end;
        } else {
            if (a[i] != b[j])
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            ++i;
            ++j;
        }
    }
    // Measures what is left of each name, since leading zeros can put i and j at different places.
    // The name that ends first goes first.
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    return a < b; // "case01" and "case1": one order all the same
}

std::string upper_extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // A dot at the start marks no extension: ".out" gives "", and "a.b.out" gives "OUT".
    if (dot == std::string::npos || dot == 0)
        return "";
    std::string extension = name.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

std::string stem(const std::string& name)
{
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

} // namespace tavotest
