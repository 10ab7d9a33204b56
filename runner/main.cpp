// tavo-run: runs a DOS .COM program made by TAVO (or by hand) on this
// machine, on the Unicorn emulator, with the DOS and BIOS services that the
// generated programs use.

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "exit_status.h"
#include "machine/image.h"
#include "options.h"
#include "run.h"
#include "source_program.h"

int main(int argc, char** argv)
{
    auto started = std::chrono::steady_clock::now();
    // A reader that goes away makes writes fail (and the program stop with
    // a message) instead of killing tavo-run.
    std::signal(SIGPIPE, SIG_IGN);
    tavorun::Options options;
    int status = tavorun::parse_options(argc, argv, options);
    if (status != 0)
        return status < 0 ? 0 : status;
    std::vector<uint8_t> image;
    std::string error;
    tavorun::CompiledSource compiled; // what placing the run in the source needs besides the image
    const bool from_source = tavorun::names_source(options.program);
    if (from_source) {
        status = tavorun::prepare_source(options.program, options.source, image, &compiled, options.trace.on);
        if (status != tavorun::kRunImage)
            return status;
    } else if (options.trace.on || !options.error_place.empty()) {
        tavorun::complain(std::string(options.trace.on ? "--trace" : "--error-place") +
                          " needs the program's source (PROGRAM.TVS), not '" + options.program + "'");
        return tavorun::exit_status::kUsage;
    } else if (options.source.action != tavorun::SourceAction::kRun) {
        tavorun::complain("--build and --check take a TAVO source (.TVS), not '" + options.program + "'");
        return tavorun::exit_status::kUsage;
    } else if (!tavorun::read_com_image(options.program, image, error)) {
        tavorun::complain(error);
        return tavorun::exit_status::kBadImage;
    }
    return tavorun::run_image(image, options, started, from_source ? &compiled : nullptr);
}
