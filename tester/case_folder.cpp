/*
 * Builds the list of cases from a folder's files. read_case_folder groups the files by their stem
 * in a map ordered by natural_less, and read_case then turns each group into a Case. The first
 * problem ends the work with false and a message in `error`; the cases read before it stay in
 * `cases`, so a caller must not use the list after a failure.
 */
#include "case_folder.h"

#include <map>

#include "files.h"
#include "shown_text.h"

namespace tavotest {

namespace {

// The files of one case, by extension.
struct CaseFiles {
    std::map<std::string, std::string> by_extension; // "IN" -> the file's name
};

bool is_case_file(const std::string& extension)
{
    // Compares upper case alone, so the extension must come from upper_extension.
    return extension == "IN" || extension == "OUT" || extension == "SCREEN" || extension == "STATUS";
}

// "0" to "255", blanks and line ends around it allowed.
bool parse_status(const std::string& text, int& status)
{
    // Text of nothing but blanks gives npos for both searches and is rejected before substr could
    // see it.
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    if (first == std::string::npos)
        return false;
    const std::string digits = text.substr(first, last - first + 1);
    // With at most three digits, stoi can neither throw nor overflow. "007" gives 7, "-1" and "1
    // 2" fail here on their characters, and "256" gets through to fail the last check, with
    // `status` already written.
    if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    status = std::stoi(digits);
    return status <= 255;
}

bool read_case(const std::string& folder, const std::string& name, const CaseFiles& files, Case& c, std::string& error)
{
    c.name = name;
    // at() throws for an extension the case lacks, so each use of path() follows a has() for the
    // same one.
    const auto path = [&](const char* extension) { return folder + "/" + files.by_extension.at(extension); };
    const auto has = [&](const char* extension) { return files.by_extension.count(extension) != 0; };
    if (!has("OUT") && !has("SCREEN")) {
        error = "the case '" + shown_name(name) + "' in '" + shown_name(folder) + "' has no " + shown_name(name) +
                ".out or " + shown_name(name) + ".screen: a case needs the output or the screen it expects";
        return false;
    }
    std::string bytes;
    if (has("IN") && !read_whole_file(path("IN"), kLargestCaseFile, c.input, error))
        return false;
    if (has("OUT")) {
        if (!read_whole_file(path("OUT"), kLargestCaseFile, bytes, error))
            return false;
        // An empty NAME.out still sets the optional: "expects no output" is not the same as having
        // no NAME.out.
        c.output = bytes;
    }
    if (has("SCREEN")) {
        if (!read_whole_file(path("SCREEN"), kLargestCaseFile, bytes, error))
            return false;
        c.screen = bytes;
    }
    if (has("STATUS")) {
        if (!read_whole_file(path("STATUS"), kLargestCaseFile, bytes, error))
            return false;
        if (!parse_status(bytes, c.status)) {
            error = "'" + shown_name(path("STATUS")) + "' must hold an exit status from 0 to 255, not " +
                    shown_bytes(bytes.substr(0, 40));
            return false;
        }
    }
    return true;
}

} // namespace

bool read_case_folder(const std::string& folder, std::vector<Case>& cases, std::string& error)
{
    cases.clear();
    const Entry kind = entry_kind(folder);
    if (kind != Entry::kFolder) {
        error = kind == Entry::kMissing ? "the case folder '" + shown_name(folder) + "' does not exist"
                                        : "'" + shown_name(folder) + "' is not a folder of cases";
        return false;
    }
    std::vector<std::string> names;
    if (!folder_names(folder, names, error))
        return false;
    std::map<std::string, CaseFiles, bool (*)(const std::string&, const std::string&)> found(natural_less);
    for (const std::string& file : names) {
        const std::string extension = upper_extension(file);
        // The dot test drops names such as ".a.out", whose extension would pass. entry_kind comes
        // last so that the file system is asked about likely names alone.
        if (!is_case_file(extension) || file[0] == '.' || entry_kind(folder + "/" + file) != Entry::kFile)
            continue;
        CaseFiles& files = found[stem(file)];
        // Happens when extensions differ in letter case, as in "1.out" and "1.OUT". Stems keep
        // their case, so "a.in" and "A.out" belong to two cases.
        if (files.by_extension.count(extension) != 0) {
            error = "'" + shown_name(folder) + "' holds both '" + shown_name(files.by_extension[extension]) +
                    "' and '" + shown_name(file) + "': one of them is the case's file";
            return false;
        }
        files.by_extension[extension] = file;
    }
    for (const auto& [name, files] : found) {
        Case c;
        if (!read_case(folder, name, files, c, error))
            return false;
        cases.push_back(std::move(c));
    }
    if (cases.empty()) {
        error = "'" + shown_name(folder) +
                "' holds no cases: a case is NAME.out (the output expected) or NAME.screen (the screen "
                "expected), with NAME.in as its input";
        return false;
    }
    return true;
}

} // namespace tavotest
