// tavo-run: runs a DOS .COM program made by TAVO (or by hand) on this
// machine, on the Unicorn emulator, with the DOS and BIOS services that the
// generated programs use.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bios_video.h"
#include "console_input.h"
#include "dos.h"
#include "image.h"
#include "machine.h"
#include "screen.h"
#include "source_program.h"
#include "store_path.h"
#include "terminal.h"

namespace {

// Exit statuses of tavo-run itself; a program that ends normally gives its
// own return code (0 for INT 20h and RET).
constexpr int kExitInternal = 1;
constexpr int kExitUsage = 2;
constexpr int kExitBadImage = 3;
constexpr int kExitDivideOverflow = 4;
constexpr int kExitNotServiced = 5;
constexpr int kExitLimit = 6;
constexpr int kExitFault = 7;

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
                      "  --check                only show the messages (exit status 0 or 1)\n"
                      "  --color=WHEN           colour the messages: never, always or auto (the\n"
                      "                         default: only on a terminal)\n"
                      "\n"
                      "options for the run:\n"
                      "  --screen               after the run, print the final 80 x 25 screen\n"
                      "                         (25 lines without trailing blanks, CR LF ends)\n"
                      "  --screen=FILE          write that screen to FILE instead\n"
                      "  --time-limit=SECONDS   stop the program after this much running time,\n"
                      "                         waits for input not counted (default 60; 0: none)\n"
                      "  --max-instructions=N   stop the program after N instructions (counts\n"
                      "                         every instruction, which is slower; default none)\n"
                      "  --stats                print start-up and running time on standard error\n"
                      "  --count-instructions   count instructions for --stats (slower)\n"
                      "  --no-fast-stores       use Unicorn's own, slower path for every memory\n"
                      "                         store (for comparison; the results are the same)\n"
                      "  --help                 print this text\n"
                      "\n"
                      "exit status: the program's return code when it ends (0 for INT 20h, a RET\n"
                      "to the PSP or INT 21h function 4Ch with AL = 0); 1 errors in the source, nasm\n"
                      "missing or failing, or an internal error; 2 usage;\n"
                      "3 not a .COM image; 4 divide overflow; 5 interrupt or function not\n"
                      "serviced; 6 time or instruction limit; 7 processor fault.\n";

struct Options {
    std::string program;
    bool screen = false;
    std::string screen_file;
    tavorun::Limits limits;
    bool stats = false;
    bool fast_stores = true;
    tavorun::SourceOptions source;
};

void complain(const std::string& message) { std::fprintf(stderr, "tavo-run: %s\n", message.c_str()); }

bool parse_number(const std::string& text, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == 0 && value >= 0;
}

bool parse_count(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    value = std::strtoull(text.c_str(), &end, 10);
    return *end == 0;
}

// Returns 0 to go on, or an exit status.
int parse_options(int argc, char** argv, Options& options)
{
    bool only_names = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (only_names || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!options.program.empty()) {
                complain("one program only: '" + options.program + "' and '" + arg + "'");
                return kExitUsage;
            }
            options.program = arg;
            continue;
        }
        if (arg == "--") {
            only_names = true;
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            has_value = true;
        }
        auto take_value = [&]() {
            if (has_value)
                return true;
            if (i + 1 >= argc)
                return false;
            value = argv[++i];
            return true;
        };
        std::string error;
        if (tavorun::parse_source_option(name, has_value, value, options.source, error)) {
            if (!error.empty()) {
                complain(error);
                return kExitUsage;
            }
        } else if (name == "--help" && !has_value) {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (name == "--screen") {
            options.screen = true;
            if (has_value)
                options.screen_file = value;
            if (has_value && value.empty()) {
                complain("--screen=FILE needs a file name");
                return kExitUsage;
            }
        } else if (name == "--time-limit") {
            if (!take_value() || !parse_number(value, options.limits.seconds)) {
                complain("--time-limit needs a number of seconds, e.g. --time-limit=5");
                return kExitUsage;
            }
        } else if (name == "--max-instructions") {
            if (!take_value() || !parse_count(value, options.limits.instructions)) {
                complain("--max-instructions needs a whole number, e.g. --max-instructions=1000000");
                return kExitUsage;
            }
        } else if (name == "--stats" && !has_value) {
            options.stats = true;
        } else if (name == "--count-instructions" && !has_value) {
            options.limits.count = true;
        } else if (name == "--no-fast-stores" && !has_value) {
            options.fast_stores = false;
        } else {
            complain("unknown option '" + arg + "' (see tavo-run --help)");
            return kExitUsage;
        }
    }
    if (options.program.empty()) {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    return 0;
}

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    auto started = std::chrono::steady_clock::now();
    Options options;
    int status = parse_options(argc, argv, options);
    if (status != 0)
        return status < 0 ? 0 : status;

    std::vector<uint8_t> image;
    std::string error;
    if (tavorun::names_source(options.program)) {
        status = tavorun::prepare_source(options.program, options.source, image);
        if (status != tavorun::kRunImage)
            return status;
    } else if (options.source.action != tavorun::SourceAction::kRun) {
        complain("--build and --check take a TAVO source (.TVS), not '" + options.program + "'");
        return kExitUsage;
    } else if (!tavorun::read_com_image(options.program, image, error)) {
        complain(error);
        return kExitBadImage;
    }

    tavorun::Screen screen;
    tavorun::Terminal output(1);
    tavorun::ConsoleInput input(0);
    tavorun::Dos dos(screen, output, input);
    tavorun::BiosVideo video(screen, output);
    tavorun::Machine machine(dos, video);
    if (!machine.load(tavorun::build_segment(image, tavorun::Machine::kSegment), options.fast_stores, error)) {
        complain(error);
        return kExitInternal;
    }
    auto loaded = std::chrono::steady_clock::now();
    tavorun::RunResult result = machine.run(options.limits);
    output.flush();

    switch (result.stop) {
    case tavorun::Stop::kExited: status = result.return_code; break;
    case tavorun::Stop::kDivideOverflow:
        std::fputs("Divide overflow\n", stderr); // the words DOS shows
        status = kExitDivideOverflow;
        break;
    case tavorun::Stop::kNotServiced:
        complain(result.message);
        status = kExitNotServiced;
        break;
    case tavorun::Stop::kTimeLimit:
    case tavorun::Stop::kInstructionLimit:
        complain(result.message);
        status = kExitLimit;
        break;
    case tavorun::Stop::kFault:
        complain(result.message);
        status = kExitFault;
        break;
    }

    if (options.screen && options.screen_file.empty()) {
        output.write_text(screen.dump());
    } else if (options.screen) {
        std::ofstream file(options.screen_file, std::ios::binary | std::ios::trunc);
        file << screen.dump();
        file.close();
        if (!file) {
            complain("cannot write the screen to '" + options.screen_file + "'");
            if (status == 0)
                status = kExitInternal;
        }
    }
    if (output.write_failed()) {
        complain("cannot write to standard output");
        if (status == 0)
            status = kExitInternal;
    }
    if (options.stats) {
        std::fprintf(stderr, "tavo-run: start-up %.2f ms, running %.3f s (%s)\n", milliseconds(loaded - started),
                     result.seconds, tavorun::store_path::enabled() ? "fast stores" : "Unicorn's own stores");
        if (options.limits.count || options.limits.instructions > 0) {
            double rate = result.seconds > 0 ? static_cast<double>(result.instructions) / result.seconds : 0;
            std::fprintf(stderr, "tavo-run: %llu instructions, %.1f million per second while counting\n",
                         static_cast<unsigned long long>(result.instructions), rate / 1e6);
        }
    }
    return status;
}
