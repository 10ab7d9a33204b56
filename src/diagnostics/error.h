// The diagnostic stream: the error file, the message formats, the counters
// and the limits that end a compilation.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class CErrorStream {
public:
    // Called with its context when the process is about to end from inside a
    // reporting call, so that generated text already produced reaches its file.
    using FlushHook = void (*)(void* context);
    // Ends the process after an abort. Must not return; the default is exit(1).
    using AbortHandler = void (*)();
    // Told of every error and fatal message as it is reported, before the
    // counters decide whether the compilation ends.
    using ReportHook = void (*)(void* context, bool fatal, int nr, long line, const char* text);

    CErrorStream();
    explicit CErrorStream(const char* filename);
    CErrorStream(const char* filename, const char* srcfile);
    ~CErrorStream();
    CErrorStream(const CErrorStream&) = delete;
    CErrorStream& operator=(const CErrorStream&) = delete;

    void Open(const char* filename);
    // Keeps the error file's text in `text` instead of a file.
    void OpenMemory(std::string* text);
    void Close();
    void SetMaxErrors(int maxe) { max_errors = maxe; }
    void SetMaxWarnings(int maxw) { max_warnings = maxw; }
    int GetAnzErrors() const { return anz_errors; }
    int GetAnzWarnings() const { return anz_warnings; }
    void SetSourceFile(const char* srcfile) { sourcefile = srcfile; }

    void Note(const char* notetxt);
    void Warning(const char* warntxt, int warnnr, long line);
    // line -1 makes the message fatal.
    void Error(const char* errtxt, int errnr, long line);
    int Status() const;
    // True when the error file could not be created or a line of it was lost
    // (a full disk); a failed close counts, so ask after Close.
    bool Failed() const { return failed || (fstr && std::ferror(fstr)); }

    // Ends the compilation at once, as a reached limit does.
    [[noreturn]] void Abort(const char* consoletxt = "ABORT Compiling... Too much Errors");

    void SetFlushOnAbort(FlushHook hook, void* context);
    void SetAbortHandler(AbortHandler handler) { abort_handler = handler; }
    void SetReportHook(ReportHook hook, void* context);

    // The console: standard output, or the text kept by SetConsole.
    void Console(const char* text);
    void SetConsole(std::string* text) { console = text; }

    // Back to the state before Open: no file, counters 0 (for running many
    // compilations in one process, as the fuzzer does).
    void Reset();

private:
    void WriteLine(const char* kind, int nr, long line, const char* text);
    void Put(const char* text, std::size_t length);

    std::FILE* fstr = nullptr;
    std::string* memory = nullptr;
    std::string* console = nullptr;
    int max_errors = 25;
    int max_warnings = 100;
    int anz_errors = 0;
    int anz_warnings = 0;
    int fatal = 0;
    bool failed = false;
    const char* sourcefile = nullptr;
    FlushHook flush_hook = nullptr;
    void* flush_context = nullptr;
    AbortHandler abort_handler = nullptr;
    ReportHook report_hook = nullptr;
    void* report_context = nullptr;
};

extern CErrorStream cer;
