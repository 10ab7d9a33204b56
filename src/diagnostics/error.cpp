/*
 * Writes a compilation's notes, warnings and errors to a file or a string, counts them and ends
 * the process once a limit is reached or an error is fatal. Warning and Error write their message
 * through WriteLine and Put, raise a counter and then ask Status, whose 0 leads to Abort. The
 * global cer is the instance that other code shares through the header.
 */
#include "diagnostics/error.h"

#include <cstdlib>
#include <cstring>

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

void CErrorStream::OpenMemory(std::string* text)
{
    Close();
    // The string stays the caller's and must live until Close. Put appends to it, so text already
    // there is kept.
    memory = text;
}

void CErrorStream::Close()
{
    memory = nullptr;
    if (fstr) {
        // Read before fclose, after which the stream may no longer be asked.
        const bool lost = std::ferror(fstr) != 0;
        if (std::fclose(fstr) != 0 || lost)
            failed = true;
        fstr = nullptr;
    }
}

void CErrorStream::Put(const char* text, std::size_t length)
{
    if (memory)
        memory->append(text, length);
    else if (fstr)
        std::fwrite(text, 1, length, fstr);
}

void CErrorStream::Note(const char* notetxt)
{
    Put(notetxt, std::strlen(notetxt));
    Put("\r\n", 2);
}

// Writes "<kind>(<letter><nr>) <source> <line>: <text>", or the fatal form
// without the line when line is -1.
void CErrorStream::WriteLine(const char* kind, int nr, long line, const char* text)
{
    // With no destination the text is dropped, but the callers still count the message and apply
    // the limits.
    if (!fstr && !memory)
        return;
    const char* source = sourcefile ? sourcefile : "";
    char head[192]; // the source name has at most 79 bytes
    const int n = line == -1 ? std::snprintf(head, sizeof head, "%s%d) %s: ", kind, nr, source)
                             : std::snprintf(head, sizeof head, "%s%d) %s %ld: ", kind, nr, source, line);
    Put(head, static_cast<std::size_t>(n));
    Put(text, std::strlen(text));
    Put("\r\n", 2);
}

void CErrorStream::Warning(const char* warntxt, int warnnr, long line)
{
    WriteLine("Warning(W", warnnr, line, warntxt);
    // Counted after writing, so the message that reaches the limit is still recorded before the
    // abort.
    ++anz_warnings;
    if (!Status())
        Abort("ABORT Compiling... Too much Warnings");
}

void CErrorStream::Error(const char* errtxt, int errnr, long line)
{
    if (report_hook)
        report_hook(report_context, line == -1, errnr, line, errtxt);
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
    // With the default limits the 25th error or the 100th warning ends the compilation; a fatal
    // error does so at once.
    if (anz_errors >= max_errors || anz_warnings >= max_warnings || fatal != 0)
        return 0;
    return 1;
}

void CErrorStream::Abort(const char* consoletxt)
{
    Console(consoletxt);
    Console("\r\n");
    std::fflush(stdout);
    // Runs before the handler or exit, since neither need return to the code that was producing
    // output.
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

void CErrorStream::SetReportHook(ReportHook hook, void* context)
{
    report_hook = hook;
    report_context = context;
}

void CErrorStream::Console(const char* text)
{
    if (console)
        console->append(text);
    else
        std::fputs(text, stdout);
}

void CErrorStream::Reset()
{
    Close();
    anz_errors = anz_warnings = fatal = 0;
    // Must follow Close, which may set the flag again. The console string and the abort handler
    // are left as they were.
    failed = false;
    max_errors = 25;
    max_warnings = 100;
    sourcefile = nullptr;
    flush_hook = nullptr;
    flush_context = nullptr;
    report_hook = nullptr;
    report_context = nullptr;
}
