// The driver: tavo NAME compiles NAME.TVS into NAME.NAS, with every
// diagnostic in NAME.ERR, and ends with status 0 (compiled) or 1.

#include <cstring>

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

    cer.Open(err_file);
    cer.SetSourceFile(tvs_file);
    cer.Note("Compiling ....");

    bool compiled;
    {
        CParser par(tvs_file, nas_file);
        par.Parse();
        compiled = write_summary();
    }
    return compiled ? 0 : 1;
}
