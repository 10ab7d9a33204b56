// Reading the files tavo-test is given: whole, as bytes, with the reason in
// words when they cannot be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tavotest {

// The bytes of the file at `path`, at most `limit` of them; false with
// `error` ("cannot read 'PATH': Permission denied", "'PATH' is larger than
// ...") otherwise.
bool read_whole_file(const std::string& path, uint64_t limit, std::string& bytes, std::string& error);

enum class Entry { kFile, kFolder, kOther, kMissing };

// What `path` is, links followed.
Entry entry_kind(const std::string& path);

// The names in the folder (no "." or ".."), sorted as people count:
// "case2" before "case10". False with `error` when it cannot be read.
bool folder_names(const std::string& folder, std::vector<std::string>& names, std::string& error);

// "case2" < "case10": runs of digits compare by their value.
bool natural_less(const std::string& a, const std::string& b);

// The file name's extension in capitals without the dot ("TVS" for
// "sum.tvs"); "" when there is none.
std::string upper_extension(const std::string& name);

// The name without its extension ("sum" for "sum.tvs").
std::string stem(const std::string& name);

} // namespace tavotest
