/*
 * Builds the examples list in two passes: the matching files are collected and sorted, since a
 * directory is read in no set order, then each is read with its input and converted to UTF-8,
 * which the JSON library needs to dump a string.
 */
#include "examples.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "cp437.h"
#include "work_folder.h"

namespace play {

namespace {

constexpr size_t kLargestExample = 1 << 20;

// Only the file's side is raised to capitals, so `extension` must be given in capitals.
bool has_extension(const std::filesystem::path& path, const char* extension)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    return ext == extension;
}

} // namespace

std::string examples_json(const std::string& folder)
{
    std::vector<std::filesystem::path> sources;
    // A folder that cannot be opened gives no entries, and so an empty JSON array.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && has_extension(entry.path(), ".TVS"))
            sources.push_back(entry.path());
    std::sort(sources.begin(), sources.end());

    nlohmann::json list = nlohmann::json::array();
    for (const auto& source : sources) {
        std::filesystem::path input = source;
        input.replace_extension(".in");
        list.push_back({{"name", source.stem().string()},
                        {"source", bytes_to_utf8(read_file(source.string(), kLargestExample))},
                        {"input", bytes_to_utf8(read_file(input.string(), kLargestExample))}});
    }
    return list.dump();
}

} // namespace play
