#include "diagnostics/error.h"

#include <cstdlib>

CErrorStream cer;

CErrorStream::CErrorStream() = default;

CErrorStream::CErrorStream(const char* filename) { Open(filename); }

CErrorStream::CErrorStream(const char* filename, const char* srcfile) : sourcefile(srcfile) { Open(filename); }

CErrorStream::~CErrorStream() { Close(); }

void CErrorStream::Open(const char* filename)
{
    Close();
    fstr = std::fopen(filename, "wb");
    failed = fstr == nullptr;
}

void CErrorStream::Close()
{
    if (fstr) {
        const bool lost = std::ferror(fstr) != 0;
        if (std::fclose(fstr) != 0 || lost)
            failed = true;
        fstr = nullptr;
    }
}

void CErrorStream::Note(const char* notetxt)
{
    if (fstr) {
        std::fputs(notetxt, fstr);
        std::fputs("\r\n", fstr);
    }
}

// Writes "<kind>(<letter><nr>) <source> <line>: <text>", or the fatal form
// without the line when line is -1.
void CErrorStream::WriteLine(const char* kind, int nr, long line, const char* text)
{
    if (!fstr)
        return;
    const char* source = sourcefile ? sourcefile : "";
    if (line == -1)
        std::fprintf(fstr, "%s%d) %s: %s\r\n", kind, nr, source, text);
    else
        std::fprintf(fstr, "%s%d) %s %ld: %s\r\n", kind, nr, source, line, text);
}

void CErrorStream::Warning(const char* warntxt, int warnnr, long line)
{
    WriteLine("Warning(W", warnnr, line, warntxt);
    ++anz_warnings;
    if (!Status())
        Abort("ABORT Compiling... Too much Warnings");
}

void CErrorStream::Error(const char* errtxt, int errnr, long line)
{
    if (line == -1) {
        WriteLine("Fatal(F", errnr, line, errtxt);
        ++fatal;
    } else {
        WriteLine("Error(E", errnr, line, errtxt);
    }
    ++anz_errors;
    if (!Status())
        Abort();
}

int CErrorStream::Status() const
{
    if (anz_errors >= max_errors || anz_warnings >= max_warnings || fatal != 0)
        return 0;
    return 1;
}

void CErrorStream::Abort(const char* consoletxt)
{
    std::fputs(consoletxt, stdout);
    std::fputs("\r\n", stdout);
    std::fflush(stdout);
    if (flush_hook)
        flush_hook(flush_context);
    if (fstr)
        std::fflush(fstr);
    if (abort_handler)
        abort_handler();
    std::exit(1);
}

void CErrorStream::SetFlushOnAbort(FlushHook hook, void* context)
{
    flush_hook = hook;
    flush_context = context;
}

void CErrorStream::Reset()
{
    Close();
    anz_errors = anz_warnings = fatal = 0;
    failed = false;
    max_errors = 25;
    max_warnings = 100;
    sourcefile = nullptr;
    flush_hook = nullptr;
    flush_context = nullptr;
}
