// The files around a compilation: an error or output file that is the
// source itself (through a link) is refused before anything is written, and
// an error file that cannot be written is announced on the console.

#include <sys/stat.h>

#include <functional>
#include <map>

#include "stress_support.h"

using namespace stress;

namespace {

const std::string minimal_source = "PROGRAM p;\r\nBEGIN\r\nEND.\r\n";

std::string minimal_output() { return PROLOGUE + std::string(ENTRY) + PROGRAM_END + runtime_library() + FILE_END; }

// Every entry of a folder (recursively): a link as its target, a file as its
// content, a folder as "/".
std::map<std::string, std::string> snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_symlink())
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_directory())
            entries[name] = "/";
        else
            entries[name] = read_file(entry.path());
    }
    return entries;
}

struct TSameFile {
    const char* name;
    std::function<void(const fs::path& dir)> make; // after T.TVS is written
    const char* refused;                           // the file named on the console
};

} // namespace

// The source is neither emptied nor overwritten, no file is created, and
// the console names the file that is the source.
TEST(Files, OutputThatIsTheSourceIsRefused)
{
    const std::vector<TSameFile> cases = {
        {"output file linked to the source", [](const fs::path& d) { fs::create_symlink("T.TVS", d / "T.NAS"); },
         "T.NAS"},
        {"output file a hard link of the source",
         [](const fs::path& d) { fs::create_hard_link(d / "T.TVS", d / "T.NAS"); }, "T.NAS"},
        {"error file a hard link of the source",
         [](const fs::path& d) { fs::create_hard_link(d / "T.TVS", d / "T.ERR"); }, "T.ERR"},
        {"error file linked to the source through another link",
         [](const fs::path& d) {
             fs::create_symlink("T.TVS", d / "L");
             fs::create_symlink("L", d / "T.ERR");
         },
         "T.ERR"},
        {"both linked to the source: the error file is named",
         [](const fs::path& d) {
             fs::create_symlink("T.TVS", d / "T.NAS");
             fs::create_hard_link(d / "T.TVS", d / "T.ERR");
         },
         "T.ERR"},
        {"the source a link, the output file a hard link of its target",
         [](const fs::path& d) {
             fs::create_directory(d / "lessons");
             fs::rename(d / "T.TVS", d / "lessons" / "P.TVS");
             fs::create_symlink("lessons/P.TVS", d / "T.TVS");
             fs::create_hard_link(d / "lessons" / "P.TVS", d / "T.NAS");
         },
         "T.NAS"},
    };
    for (const TSameFile& c : cases) {
        TempDir dir;
        write_file(dir.path / "T.TVS", minimal_source);
        c.make(dir.path);
        const auto before = snapshot(dir.path);
        const TRun r = run_tavo(dir.path, "T");
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.errors, "") << c.name;
        EXPECT_EQ(r.console, heading() + c.refused + " is the same file as the source T.TVS: not compiled\r\n")
            << c.name;
        EXPECT_EQ(snapshot(dir.path), before) << c.name;
        EXPECT_EQ(read_file(dir.path / "T.TVS"), minimal_source) << c.name;
    }
}

// Links to other files are written through as before, also when the error
// and the output file are one file.
TEST(Files, OutputLinkedElsewhereIsWritten)
{
    TempDir dir;
    write_file(dir.path / "T.TVS", minimal_source);
    fs::create_symlink("OUT", dir.path / "T.NAS");
    fs::create_symlink("/dev/null", dir.path / "T.ERR");
    const TRun r = run_tavo(dir.path, "T");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.console, summary(0));
    EXPECT_EQ(read_file(dir.path / "OUT"), minimal_output());
}

namespace {

struct TLostErrors {
    const char* name;
    std::function<void(const fs::path& dir)> make; // T.TVS is written first, unless source is empty
    std::string source;
    int status;
    std::string console; // before the announcement
    bool output;         // T.NAS holds the whole minimal program
};

} // namespace

// The messages that could not be written are announced once, at the end of
// the console output; the exit status stays what the compilation gives.
TEST(Files, ErrorFileThatCannotBeWrittenIsAnnounced)
{
    const std::string lost = "Could not write file T.ERR\r\n";
    const std::string errors_25 = read_file(fs::path(GOLDEN_DIR) / "frame" / "errors_25" / "TEST.TVS");
    std::vector<TLostErrors> cases = {
        {"a folder of that name, no message", [](const fs::path& d) { fs::create_directory(d / "T.ERR"); },
         minimal_source, 0, summary(0), true},
        {"a full disk, one message", [](const fs::path& d) { fs::create_symlink("/dev/full", d / "T.ERR"); },
         "PROGRAM p;\r\nBEGIN\r\nEND. x\r\n", 1, summary(1), false},
        {"a full disk, the output file too (message 104 is lost)",
         [](const fs::path& d) {
             fs::create_symlink("/dev/full", d / "T.ERR");
             fs::create_symlink("/dev/full", d / "T.NAS");
         },
         minimal_source, 1, summary(1), false},
        {"a full disk, 25 errors", [](const fs::path& d) { fs::create_symlink("/dev/full", d / "T.ERR"); }, errors_25,
         1, abort_console(), false},
        {"in a folder that does not exist, no source",
         [](const fs::path& d) { fs::create_symlink("missing/T.ERR", d / "T.ERR"); }, "", 1, abort_console(), false},
    };
    if (geteuid() != 0) // permissions do not stop root
        cases.push_back({"a read-only folder", [](const fs::path& d) { chmod(d.c_str(), 0555); }, minimal_source, 1,
                         summary(1), false});
    for (const TLostErrors& c : cases) {
        TempDir dir;
        if (!c.source.empty())
            write_file(dir.path / "T.TVS", c.source);
        c.make(dir.path);
        const TRun r = run_tavo(dir.path, "T");
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.errors, "") << c.name;
        EXPECT_EQ(r.console, c.console + lost) << c.name;
        if (c.output) {
            EXPECT_EQ(read_file(dir.path / "T.NAS"), minimal_output()) << c.name;
        }
    }
}
