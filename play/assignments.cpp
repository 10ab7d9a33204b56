/*
 * Reads a folder of assignments into memory, so that later lookups and the listing need no disk.
 * The load takes each subfolder as one assignment, fills it from its files and adds it both to the
 * list and to a JSON array, which is dumped once at the end. The first assignment that cannot be
 * read fails the whole load, with a message naming it. Lookups therefore count on a load that
 * returned true.
 */
#include "assignments.h"

#include <nlohmann/json.hpp>

#include "cp437.h"
#include "tester/files.h"
#include "tester/shown_text.h"

namespace play {

namespace {

constexpr uint64_t kLargestFile = 1 << 20;

// Only ASCII passes in the C locale, so an accepted id can go into JSON and messages without
// conversion.
bool good_id(const std::string& id)
{
    if (id.empty() || id.size() > 64)
        return false;
    // The cast matters: isalnum is undefined for the negative values a signed char gives bytes
    // above 127.
    for (char c : id)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-')
            return false;
    return true;
}

// Markdown written on any system: UTF-8 where it is, else the bytes as code
// page 437.
std::string text_of(const std::string& bytes) { return tavotest::valid_utf8(bytes) ? bytes : bytes_to_utf8(bytes); }

// "# Title" on the first line, the description after it.
bool read_description(Assignment& a, const std::string& folder, std::string& error)
{
    std::string bytes;
    if (!tavotest::read_whole_file(folder + "/assignment.md", kLargestFile, bytes, error))
        return false;
    std::string text = text_of(bytes);
    const size_t end = text.find('\n');
    std::string first = text.substr(0, end);
    // A file with CRLF line ends would otherwise carry the '\r' into the title.
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    // Fewer than three characters means "# " with no title after it.
    if (first.compare(0, 2, "# ") != 0 || first.size() < 3) {
        error = "its assignment.md must begin with the title, as \"# Title\"";
        return false;
    }
    a.title = first.substr(2);
    // Without a line break, end + 1 would wrap to 0 and repeat the title line as the description.
    // "# Sum\nAdd them." gives "Sum" and "Add them."
    a.description = end == std::string::npos ? "" : text.substr(end + 1);
    return true;
}

bool read_start(Assignment& a, const std::string& folder, std::string& error)
{
    std::vector<std::string> names, sources;
    if (!tavotest::folder_names(folder, names, error))
        return false;
    // A folder whose name ends in .TVS does not count as a program.
    for (const std::string& name : names)
        if (tavotest::upper_extension(name) == "TVS" &&
            tavotest::entry_kind(folder + "/" + name) == tavotest::Entry::kFile)
            sources.push_back(name);
    if (sources.size() != 1) {
        error = "it must hold one .TVS file, the starting program, not " + std::to_string(sources.size());
        return false;
    }
    return tavotest::read_whole_file(folder + "/" + sources[0], kLargestFile, a.start, error);
}

bool read_assignment(Assignment& a, const std::string& folder, std::string& error)
{
    if (!read_description(a, folder, error) || !read_start(a, folder, error))
        return false;
    if (!tavotest::read_case_folder(folder + "/cases", a.shown, error))
        return false;
    // Hidden cases are optional, but a hidden folder that exists must be readable.
    return tavotest::entry_kind(folder + "/hidden") != tavotest::Entry::kFolder ||
           tavotest::read_case_folder(folder + "/hidden", a.hidden, error);
}

// Of the hidden cases only their number goes out. The program and the case texts are kept as bytes
// and converted here, since dump throws on invalid UTF-8.
nlohmann::json listing_of(const Assignment& a)
{
    nlohmann::json cases = nlohmann::json::array();
    for (const tavotest::Case& c : a.shown) {
        nlohmann::json shown = {{"name", bytes_to_utf8(c.name)}, {"input", bytes_to_utf8(c.input)}};
        // An output or screen the case does not set is left out, which keeps it distinct from an
        // expected empty one.
        if (c.output)
            shown["output"] = bytes_to_utf8(*c.output);
        if (c.screen)
            shown["screen"] = bytes_to_utf8(*c.screen);
        cases.push_back(std::move(shown));
    }
    return {{"id", a.id},
            {"title", a.title},
            {"description", a.description},
            {"start", bytes_to_utf8(a.start)},
            {"cases", std::move(cases)},
            {"hidden", a.hidden.size()}};
}

} // namespace

bool Assignments::load(const std::string& folder, std::string& error)
{
    std::vector<std::string> names;
    if (tavotest::entry_kind(folder) != tavotest::Entry::kFolder) {
        error = "the assignments '" + tavotest::shown_name(folder) + "' are no folder";
        return false;
    }
    if (!tavotest::folder_names(folder, names, error))
        return false;
    nlohmann::json listing = nlohmann::json::array();
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        // Skipped before the name is checked, so stray files and dot folders do not fail the load.
        if (name[0] == '.' || tavotest::entry_kind(path) != tavotest::Entry::kFolder)
            continue;
        Assignment a;
        a.id = name;
        if (!good_id(name)) {
            error = "the assignment '" + tavotest::shown_name(name) +
                    "': a folder's name is the assignment's, of 1 to 64 letters, digits, _ and -";
            return false;
        }
        if (!read_assignment(a, path, error)) {
            error = "the assignment '" + name + "': " + error;
            return false;
        }
        // The listing must be made first: the next line moves the assignment's contents away.
        listing.push_back(listing_of(a));
        list_.push_back(std::move(a));
    }
    if (list_.empty()) {
        error = "'" + tavotest::shown_name(folder) +
                "' holds no assignment (a folder with assignment.md, a .TVS and cases/)";
        return false;
    }
    listing_ = listing.dump();
    return true;
}

// Compares ids exactly, case included. The pointer leads into list_ and holds only while that is
// unchanged; null means no such id, which /api/test answers with 404.
const Assignment* Assignments::find(const std::string& id) const
{
    for (const Assignment& a : list_)
        if (a.id == id)
            return &a;
    return nullptr;
}

} // namespace play
