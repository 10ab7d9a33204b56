/*
 * Writes the console text around a compilation, through cer.Console. The heading comes first, then
 * the name check, and write_summary comes after the parse because it reads the counts cer has
 * gathered by then. Its verdict is returned as well as printed, so callers can turn it into an
 * exit status.
 */
#include "driver/summary.h"

#include <cstdio>
#include <cstring>

#include "diagnostics/error.h"

void write_console_line(const char* line)
{
    cer.Console(line);
    cer.Console("\r\n");
}

void write_heading()
{
    write_console_line("");
    write_console_line("");
    write_console_line("TAVO Compiler");
    write_console_line("");
    write_console_line("   .TVS is extension of sourcefile");
    write_console_line("   .ERR is errorfile");
    write_console_line("   .NAS is created assembler file for NASM.EXE");
    write_console_line("   .COM will be created by NASM.EXE");
    write_console_line("");
}

bool name_fits(const char* argument)
{
    // 75 characters, four for the extension and the closing zero fill the 80 bytes exactly.
    if (std::strlen(argument) <= MAX_NAME_ARGUMENT)
        return true;
    write_console_line("Source name too long (at most 75 characters)");
    return false;
}

bool write_summary()
{
    char line[64];
    std::snprintf(line, sizeof line, "Warnings: %d\r\n", cer.GetAnzWarnings());
    cer.Console(line);
    std::snprintf(line, sizeof line, "Errors: %d\r\n", cer.GetAnzErrors());
    cer.Console(line);
    // No errors is not enough: a zero Status() also makes the verdict negative. Warnings do not
    // count.
    const bool compiled = cer.GetAnzErrors() <= 0 && cer.Status() != 0;
    const char* result = compiled ? "\r\nSuccessful compiled!!!\r\n" : "\r\nFile not compiled!!!\r\n";
    cer.Note(result);
    cer.Console(result);
    return compiled;
}
