#include "in_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "diagnostics/error.h"
#include "driver/summary.h"
#include "parser/parser.h"

namespace {

struct CompilationAborted {};

// Unwinding (rather than a longjmp) destroys the parser, so its files are
// closed and its buffers freed as after a normal end.
[[noreturn]] void unwind() { throw CompilationAborted{}; }

} // namespace

TCompilation compile_in_process(const char* source, const char* output, const char* error_file, const char* shown_name)
{
    TCompilation result;
    reset_compiler_state();
    cer.Reset();
    cer.SetAbortHandler(unwind);
    cer.Open(error_file);
    cer.SetSourceFile(shown_name);
    cer.Note("Compiling ....");
    try {
        CParser par(source, output);
        par.Parse();
        result.image_bytes = par.ImageBytes();
        result.compiled = write_summary();
    } catch (const CompilationAborted&) {
        result.aborted = true;
    }
    result.errors = cer.GetAnzErrors();
    cer.Reset();
    cer.SetAbortHandler(nullptr);
    return result;
}

void silence_console()
{
    std::fflush(stdout);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}
