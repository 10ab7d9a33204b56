/*
 * Turns the argument list into an Options in one pass from left to right, then checks the
 * combinations that only the complete set can show to be wrong. Each argument is offered first to
 * the parser of warning options, then taken as the program's name or split into option name and
 * value; the parsers for source and trace options see it before the chain of comparisons here. The
 * first mistake ends the work with one message and the usage status, so `options` may be half
 * filled when the result is not 0.
 */
#include "options.h"

#include <cstdio>

#include "exit_status.h"

#ifndef TAVO_VERSION
// This has to be a string literal, because --version joins it to its neighbours at compile time.
#define TAVO_VERSION "unknown"
#endif

namespace tavorun {

namespace {

// Printed on standard output for --help and on standard error when no program is named. The
// defaults and limits in it are written by hand and must follow the code: 60 seconds is the
// initial value of Limits::seconds, 1000000 is kMaxSeconds.
const char kUsage[] = "usage: tavo-run [options] PROGRAM.TVS    compile, assemble and run a TAVO source\n"
                      "       tavo-run [options] PROGRAM.COM    run a DOS .COM program\n"
                      "\n"
                      "A source (PROGRAM.TVS or PROGRAM.tvs; PROGRAM alone finds either) is compiled\n"
                      "in memory; its messages go to standard error as FILE:LINE:COLUMN: error: ...\n"
                      "Without errors it is assembled with nasm in a temporary folder and run.\n"
                      "Nothing is written beside the source unless --build is given.\n"
                      "\n"
                      "A .COM program runs in 16-bit real mode (32-bit registers allowed) with\n"
                      "INT 20h, INT 21h functions 02h, 0Ah and 4Ch and INT 10h functions 02h, 03h,\n"
                      "06h and 0Fh on an 80 x 25 text screen.\n"
                      "\n"
                      "options for a source:\n"
                      "  --build                write PROGRAM.NAS, PROGRAM.ERR and PROGRAM.COM beside\n"
                      "                         the source, as tavo and nasm -f bin do; run nothing\n"
                      "  --check                only show the messages; exit status 0 when tavo would\n"
                      "                         compile the file as it stands, else 1 (also for LF\n"
                      "                         line ends, which tavo does not read)\n"
                      "  --all-messages         show every message of the compiler, as NAME.ERR holds\n"
                      "                         them, instead of one per mistake\n"
                      "  -Wno-NAME              no warnings of that name: for-step (W1), never-set (W2),\n"
                      "                         unused (W3), self-assign (W4), constant-condition (W5),\n"
                      "                         line-ends (W6); -WNAME turns one on again\n"
                      "  --color=WHEN           colour the messages: never, always or auto (the\n"
                      "                         default: only on a terminal)\n"
                      "  --trace[=FILE]         run the program and write its trace table to FILE\n"
                      "                         (default: standard error): tab-separated, a row each\n"
                      "                         time the run moves to another source line: step,\n"
                      "                         line, source, changes (name=value, PROC.name for a\n"
                      "                         procedure's local)\n"
                      "  --trace-limit=N        at most N rows (default 10000; 0: no limit); the run\n"
                      "                         goes on untraced and a last line says so\n"
                      "  --break=LINE           with --trace: only the rows of this line (repeatable)\n"
                      "  --trace-columns=LIST   with --trace: more columns, LIST of stack (the\n"
                      "                         procedure calls active, as NAME@LINE of the call)\n"
                      "                         and output (bytes written before the step)\n"
                      "  --error-place=FILE     write where a runtime error stopped the program to\n"
                      "                         FILE as one line: KIND, LINE, COLUMN and the text,\n"
                      "                         tab-separated (FILE is empty when none did)\n"
                      "\n"
                      "options for the run:\n"
                      "  --screen               after the run, print the final 80 x 25 screen under\n"
                      "                         a heading line (25 lines without trailing blanks,\n"
                      "                         CR LF ends)\n"
                      "  --screen=FILE          write that screen to FILE instead (apart from the\n"
                      "                         program's output)\n"
                      "  --screen-cursor        with --screen: a 26th line \"cursor ROW COLUMN\" gives\n"
                      "                         where the cursor stands (from 0, as the BIOS counts)\n"
                      "  --time-limit=SECONDS   stop the program after this much running time,\n"
                      "                         waits for input not counted (default 60; 0: none;\n"
                      "                         at most 1000000)\n"
                      "  --max-instructions=N   stop the program after N instructions (counts\n"
                      "                         every instruction, which is slower; default none)\n"
                      "  --stop-at-input-end    a read that finds the input used up stops the\n"
                      "                         program there with exit status 8 and the message\n"
                      "                         \"waiting for input\" (instead of reading an empty\n"
                      "                         line); a last line without its line end is read\n"
                      "  --stats                print start-up and running time, peak memory and\n"
                      "                         translation cache flushes on standard error\n"
                      "  --count-instructions   count instructions for --stats (slower)\n"
                      "  --no-fast-stores       use Unicorn's own, slower path for every memory\n"
                      "                         store (for comparison; the results are the same)\n"
                      "  --help                 print this text\n"
                      "  --version              print the version\n"
                      "\n"
                      "exit status: the program's return code when it ends (0 for INT 20h, a RET\n"
                      "to the PSP or INT 21h function 4Ch with AL = 0); 1 errors in the source, nasm\n"
                      "missing or failing, an internal error, or output that cannot be written;\n"
                      "2 usage; 3 not a .COM image; 4 divide overflow; 5 interrupt or function not\n"
                      "serviced; 6 time or instruction limit; 7 processor fault; 8 waiting for input\n"
                      "(--stop-at-input-end).\n";

} // namespace

// The message is passed as an argument and not as the format, so a percent sign in a file name is
// printed as it is.
void complain(const std::string& message) { std::fprintf(stderr, "tavo-run: %s\n", message.c_str()); }

// Later options overwrite earlier ones: --time-limit=5 --time-limit=9 leaves 9. `i` also moves
// inside the loop body when an option takes its value from the next argument.
int parse_options(int argc, char** argv, Options& options)
{
    // Set by a bare "--"; from then on each argument is a program name, even one that starts with
    // dashes.
    bool only_names = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string warning_error;
        // This comes before the test for names because warning options start with a single dash,
        // and the test below would take them for a program. A true result with a text in
        // `warning_error` means the option was recognised but is wrong.
        if (!only_names && parse_warning_option(arg, options.source, warning_error)) {
            if (!warning_error.empty()) {
                complain(warning_error);
                return exit_status::kUsage;
            }
            continue;
        }
        // Only two leading dashes make an option here, so "-x.COM" is a program name, and so is a
        // lone "-".
        if (only_names || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            // An empty argument leaves `program` empty, so it counts as no name: a later name is
            // still accepted, and without one the usage text appears.
            if (!options.program.empty()) {
                complain("one program only: '" + options.program + "' and '" + arg + "'");
                return exit_status::kUsage;
            }
            options.program = arg;
            continue;
        }
        if (arg == "--") {
            only_names = true;
            continue;
        }
        // The split is at the first equals sign, so --screen=a=b gives the name --screen and the
        // value "a=b". `has_value` tells "--screen=" with an empty value from "--screen" with
        // none.
        std::string name = arg, value;
        bool has_value = false;
        size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        }
        // For options whose value is required: it is the text after the equals sign or else the
        // whole next argument, which is then used up. That argument is taken whatever it looks
        // like: in "--time-limit --stats" the value is "--stats", which parse_seconds refuses.
        auto take_value = [&]() {
            if (has_value)
                return true;
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        std::string error;
        // The trace parser is asked only when the source parser does not claim the name. Neither
        // is given `take_value`, so their values can come only after an equals sign.
        if (parse_source_option(name, has_value, value, options.source, error) ||
            parse_trace_option(name, has_value, value, options.trace, error)) {
            if (!error.empty()) {
                complain(error);
                return exit_status::kUsage;
            }
        } else if (name == "--help" && !has_value) {
            std::fputs(kUsage, stdout);
            // Returns at once, so arguments after --help are not looked at, while a mistake before
            // it has already been reported. main turns the negative value into exit status 0.
            return -1;
        } else if (name == "--version" && !has_value) {
            std::fputs("tavo-run " TAVO_VERSION "\n", stdout);
            return -1;
        } else if (name == "--screen") {
            // The value is optional, so a following argument is never taken as the file: in
            // "--screen out.txt" the second word is the program's name. A later plain --screen
            // keeps a file named earlier.
            options.screen = true;
            if (has_value)
                options.screen_file = value;
            if (has_value && value.empty()) {
                complain("--screen=FILE needs a file name");
                return exit_status::kUsage;
            }
        } else if (name == "--screen-cursor" && !has_value) {
            // Options without a value test `!has_value`, so "--screen-cursor=1" falls through to
            // the unknown option message.
            options.screen_cursor = true;
        } else if (name == "--time-limit") {
            // Stays false when the value is missing, since parse_seconds is then not called, and
            // the message asks for a number. With 2000000 it becomes true and the message names
            // the largest value.
            bool too_large = false;
            if (!take_value() || !parse_seconds(value, options.limits.seconds, too_large)) {
                complain(too_large ? "--time-limit is at most 1000000 seconds (0: no limit)"
                                   : "--time-limit needs a number of seconds, e.g. --time-limit=5");
                return exit_status::kUsage;
            }
        } else if (name == "--max-instructions") {
            // A value of 0 is accepted and means no limit, as when the option is absent; "-5" is
            // refused because parse_count takes digits only.
            if (!take_value() || !parse_count(value, options.limits.instructions)) {
                complain("--max-instructions needs a whole number, e.g. --max-instructions=1000000");
                return exit_status::kUsage;
            }
        } else if (name == "--stop-at-input-end" && !has_value) {
            options.stop_at_input_end = true;
        } else if (name == "--stats" && !has_value) {
            options.stats = true;
        } else if (name == "--count-instructions" && !has_value) {
            options.limits.count = true;
        } else if (name == "--error-place") {
            // The file must follow an equals sign; the next argument is not tried, unlike for
            // --time-limit.
            if (!has_value || value.empty()) {
                complain("--error-place needs a file name, e.g. --error-place=place.txt");
                return exit_status::kUsage;
            }
            options.error_place = value;
        } else if (name == "--no-fast-stores" && !has_value) {
            options.fast_stores = false;
        } else {
            complain("unknown option '" + arg + "' (see tavo-run --help)");
            return exit_status::kUsage;
        }
    }
    if (options.program.empty()) {
        std::fputs(kUsage, stderr);
        return exit_status::kUsage;
    }
    // This and the checks below wait until all arguments are read, so that the order of the
    // options does not matter: --screen-cursor may stand before --screen.
    if (options.screen_cursor && !options.screen) {
        complain("--screen-cursor adds a line to the screen of --screen, which is missing");
        return exit_status::kUsage;
    }
    if (options.trace.on && options.source.action != SourceAction::kRun) {
        complain("--trace runs the program: it does not go with --build or --check");
        return exit_status::kUsage;
    }
    if (!options.error_place.empty() && options.source.action != SourceAction::kRun) {
        complain("--error-place is about a run: it does not go with --build or --check");
        return exit_status::kUsage;
    }
    // `tuned` records that an option shaping the table was given, which would otherwise have no
    // effect without --trace.
    if (options.trace.tuned && !options.trace.on) {
        complain("--trace-limit, --trace-columns and --break shape the table of --trace, which is missing");
        return exit_status::kUsage;
    }
    // Whether the options suit the kind of program is still open: main refuses --trace or
    // --error-place for a .COM file once it has looked at the name.
    return 0;
}

} // namespace tavorun
