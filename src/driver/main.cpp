// The driver: tavo NAME compiles NAME.TVS into NAME.NAS, with every
// diagnostic in NAME.ERR, and ends with status 0 (compiled) or 1.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "diagnostics/error.h"
#include "driver/summary.h"
#include "parser/parser.h"

namespace {

// The error stream keeps a pointer to tvs_file, so the names live as long as the process.
char err_file[NAME_BUFFER];
char tvs_file[NAME_BUFFER];
char nas_file[NAME_BUFFER];

// The argument is taken exactly as typed: nothing in it is examined or changed.
void make_name(char* name, const char* argument, const char* extension)
{
    name[0] = '\0';
    std::strcat(name, argument);
    std::strcat(name, extension);
}

// An error or output file that is the source itself (a link, or the same
// file under two names) would overwrite the source: the name of that file,
// or nullptr. Names that do not exist yet are different files.
const char* output_that_is_source()
{
    for (const char* output : {err_file, nas_file}) {
        std::error_code unused;
        if (std::filesystem::equivalent(tvs_file, output, unused))
            return output;
    }
    return nullptr;
}

// Messages that never reached the error file are at least announced, once,
// at the very end of the console output.
void announce_lost_messages()
{
    cer.Close();
    if (cer.Failed())
        write_console_line((std::string("Could not write file ") + err_file).c_str());
}

[[noreturn]] void end_after_abort()
{
    announce_lost_messages();
    std::exit(1);
}

} // namespace

int main(int narg, char** varg)
{
    write_heading();
    if (narg != 2) {
        write_console_line("USAGE: TAVO.EXE sourcecode       [without .ext]");
        return 1;
    }
    if (!name_fits(varg[1]))
        return 1;
    make_name(err_file, varg[1], ".ERR");
    make_name(tvs_file, varg[1], ".TVS");
    make_name(nas_file, varg[1], ".NAS");
    if (const char* output = output_that_is_source()) {
        write_console_line(
            (std::string(output) + " is the same file as the source " + tvs_file + ": not compiled").c_str());
        return 1;
    }

    cer.SetAbortHandler(end_after_abort);
    cer.Open(err_file);
    cer.SetSourceFile(tvs_file);
    cer.Note("Compiling ....");

    bool compiled;
    {
        CParser par(tvs_file, nas_file);
        par.Parse();
        compiled = write_summary();
    }
    announce_lost_messages();
    return compiled ? 0 : 1;
}
