/*
 * Turns the command line into an Options value, or into a message and an exit status.
 * parse_options() sorts arguments into names and options; each option is divided by split() and
 * then checked and stored by take_option(). Parsing stops at the first wrong option. Rules that
 * concern several arguments together, such as the number of names, are checked after the loop,
 * when all of them are known.
 */
#include "options.h"

#include <cstdio>
#include <functional>

#include "files.h"
#include "runner/option_values.h"

namespace tavotest {

namespace {

const char kUsageText[] = "usage: tavo-test [options] CASES PROGRAM...\n"
                          "\n"
                          "Runs every PROGRAM on every case of the folder CASES and tells each verdict:\n"
                          "pass, wrong output, wrong screen, wrong status, time limit, runtime error or\n"
                          "not compiled.\n"
                          "\n"
                          "A case is NAME.out (the standard output expected, byte for byte) or\n"
                          "NAME.screen (the final 80 x 25 screen expected, as tavo-run --screen=FILE\n"
                          "writes it), or both, with NAME.in as its standard input (none: empty) and\n"
                          "NAME.status as the exit status expected (default 0).\n"
                          "A PROGRAM is a TAVO source (.TVS, compiled once in memory), a .COM program,\n"
                          "or a folder (a student's submission) with one .TVS in it.\n"
                          "\n"
                          "options:\n"
                          "  --time-limit=SECONDS     the time limit of each run (default 5)\n"
                          "  --jobs=N                 runs at once (default: one per processor)\n"
                          "  --ignore-line-ends       a line ends at LF; the CRs before it are not compared\n"
                          "  --ignore-trailing-blanks blanks at the ends of lines, and empty lines at the\n"
                          "                           end, are not compared\n"
                          "  --max-output=BYTES       the most output kept of a run, at least one byte more\n"
                          "                           than the case expects (default 1048576); a program\n"
                          "                           that writes more is stopped: wrong output\n"
                          "  --report=FILE.csv        a row per program and case\n"
                          "  --report=FILE.html       the class table, each failure linked to its difference\n"
                          "  --junit=FILE             JUnit XML, as CI systems read it\n"
                          "  --tap[=FILE]             TAP version 14 (without FILE: instead of the text)\n"
                          "  --json[=FILE]            JSON (without FILE: instead of the text)\n"
                          "  --help                   print this text\n"
                          "  --version                print tavo-test's version\n"
                          "\n"
                          "Nothing is written into the programs' folders. Exit status: 0 when every case\n"
                          "of every program passed, 1 when any failed, 2 for a usage error (and when nasm\n"
                          "is missing).\n";

// The message for --jobs states this limit in words, so the two have to change together.
constexpr uint64_t kMostJobs = 1024;

struct Argument {
    std::string name, value;
    // Tells "--tap=" from "--tap": both have an empty value, but only the first is an error.
    bool has_value = false;
};

Argument split(const std::string& arg)
{
    Argument a;
    // Only the first equals sign divides, so "--report=a=b.csv" gives the value "a=b.csv". Without
    // one, substr() gets npos and the name is the whole argument.
    const size_t equals = arg.find('=');
    a.name = arg.substr(0, equals);
    if (equals != std::string::npos) {
        a.value = arg.substr(equals + 1);
        a.has_value = true;
    }
    return a;
}

bool add_report(const std::string& file, Options& options)
{
    // The folders are cut off first, so that a dot in a folder's name is not taken for an
    // extension. Without a slash, rfind() gives npos, and adding 1 wraps it to 0: the whole text
    // is kept.
    const std::string extension = upper_extension(file.substr(file.rfind('/') + 1));
    if (extension == "CSV")
        options.csv_reports.push_back(file);
    else if (extension == "HTML" || extension == "HTM")
        options.html_reports.push_back(file);
    else
        return false;
    return true;
}

// One option; false (after a message) when it is wrong. `next` takes the
// following argument as the value of an option that needs one.
bool take_option(Argument a, const std::function<bool(std::string&)>& next, Options& options)
{
    // Accepts both "--jobs=4" and "--jobs 4". The following argument is taken only when there was
    // no equals sign, so "--jobs=" is refused without using it up. That argument is taken whatever
    // it looks like, even if it begins with "--".
    const auto needs_value = [&](const char* example) {
        if ((a.has_value || next(a.value)) && !a.value.empty())
            return true;
        complain(a.name + " needs a value, e.g. " + example);
        return false;
    };
    const auto no_value = [&]() {
        if (a.has_value)
            complain(a.name + " takes no value");
        return !a.has_value;
    };
    uint64_t count = 0;
    bool too_large = false;
    if (a.name == "--time-limit") {
        if (!needs_value("--time-limit=5"))
            return false;
        // A limit of 0 parses but is refused here. The flag too_large only chooses which message
        // explains the refusal.
        if (!tavorun::parse_seconds(a.value, options.run.time_limit, too_large) || options.run.time_limit <= 0) {
            complain(too_large ? "--time-limit is at most 1000000 seconds"
                               : "--time-limit needs a number of seconds above 0, e.g. --time-limit=5");
            return false;
        }
    } else if (a.name == "--jobs") {
        if (!needs_value("--jobs=4"))
            return false;
        if (!tavorun::parse_count(a.value, count) || count == 0 || count > kMostJobs) {
            complain("--jobs needs a number of runs at once from 1 to 1024, e.g. --jobs=4");
            return false;
        }
        // The cast loses nothing, since count was just checked to be from 1 to 1024.
        options.jobs = static_cast<unsigned>(count);
    } else if (a.name == "--max-output") {
        if (!needs_value("--max-output=1048576"))
            return false;
        if (!tavorun::parse_count(a.value, options.run.max_output) || options.run.max_output == 0) {
            complain("--max-output needs a number of bytes above 0, e.g. --max-output=1048576");
            return false;
        }
    } else if (a.name == "--ignore-line-ends") {
        options.run.rules.ignore_line_ends = true;
        // The rule is already set when a value is refused, which does no harm: false ends the
        // parsing and the options are not used.
        return no_value();
    } else if (a.name == "--ignore-trailing-blanks") {
        options.run.rules.ignore_trailing_blanks = true;
        return no_value();
    } else if (a.name == "--report") {
        if (!needs_value("--report=class.html"))
            return false;
        if (!add_report(a.value, options)) {
            complain("--report writes FILE.csv or FILE.html, not '" + a.value + "'");
            return false;
        }
    } else if (a.name == "--junit") {
        if (!needs_value("--junit=results.xml"))
            return false;
        // A second --junit replaces the first, whereas each --report adds a file.
        options.junit = a.value;
    } else if (a.name == "--tap" || a.name == "--json") {
        (a.name == "--tap" ? options.tap : options.json) = true;
        (a.name == "--tap" ? options.tap_file : options.json_file) = a.value;
        // The file is optional, so the following argument is never taken for it: in "--tap cases
        // a.tvs" both names stay names. An empty file name means standard output, and a later
        // plain --tap therefore undoes an earlier --tap=FILE.
        if (a.has_value && a.value.empty()) {
            complain(a.name + "=FILE needs a file name");
            return false;
        }
    } else {
        complain("unknown option '" + a.name + "' (see tavo-test --help)");
        return false;
    }
    return true;
}

} // namespace

// The message is passed as an argument and not as the format, so a percent sign in a file name is
// printed as it is.
void complain(const std::string& message) { std::fprintf(stderr, "tavo-test: %s\n", message.c_str()); }

// Returns -1 when the program should go on, otherwise the exit status to end with. On success
// there is a cases folder and at least one program.
int parse_options(int argc, char** argv, Options& options)
{
    std::vector<std::string> names;
    bool only_names = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only arguments that begin with two dashes are options, so "-x" counts as a name. Names
        // and options may be mixed in any order.
        if (only_names || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            names.push_back(arg);
            continue;
        }
        if (arg == "--") {
            // After "--" everything is a name, which allows a folder called "--old"; a second "--"
            // is a name too.
            only_names = true;
            continue;
        }
        // Acts at once, so later arguments are not looked at, but a wrong option before it has
        // already ended the parsing.
        if (arg == "--help") {
            std::fputs(kUsageText, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("tavo-test " TAVO_VERSION);
            return 0;
        }
        const auto next = [&](std::string& value) {
            if (i + 1 >= argc)
                return false;
            // Moving i on here keeps the loop from reading the value again as a name or an option.
            value = argv[++i];
            return true;
        };
        if (!take_option(split(arg), next, options))
            return kUsage;
    }
    if (names.size() < 2) {
        std::fputs(kUsageText, stderr);
        return kUsage;
    }
    // Only one format can take over standard output. "--tap --json=r.json" passes, because the
    // JSON then has a place of its own.
    if (options.tap && options.json && options.tap_file.empty() && options.json_file.empty()) {
        complain("--tap and --json cannot both take the place of the text: give one of them a file (--json=FILE)");
        return kUsage;
    }
    // The order of the names matters: the first is the cases folder and the rest are programs,
    // kept in the order in which they will be reported.
    options.cases = names[0];
    options.programs.assign(names.begin() + 1, names.end());
    return -1;
}

} // namespace tavotest
