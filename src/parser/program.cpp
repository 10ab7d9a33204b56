// The parser object, the run of one compilation and the program frame:
//   program = "PROGRAM" ident ";" { vardecl | constdecl | procdecl } block "." .
//   block   = "BEGIN" { instruction } "END" .

#include <cstdio>

#include "diagnostics/error.h"
#include "parser/parser.h"

CParser::CParser(const char* filename, const char* destfile) : output_name(destfile)
{
    // The source is opened first, so a missing source never touches the output file.
    toks.Open(filename);
    ostr.Open(destfile);
    ostr.OnTooLarge([this] { report_image_too_large(); });
    cer.SetFlushOnAbort([](void* writer) { static_cast<CAsmWriter*>(writer)->Flush(); }, &ostr);
}

CParser::~CParser()
{
    cer.SetFlushOnAbort(nullptr, nullptr);
    toks.Close();
    ostr.Close();
}

void CParser::Parse()
{
    init_string_table();
    init_syms();
    program();
    check_output_written();
    exit_syms();
    exit_string_table();
}

void CParser::program()
{
    ostr.Prologue();
    if (toks.GetNextToken() != PROGRAM)
        cer.Error("PROGRAM must come at first!", 777, toks.GetLine());
    if (toks.GetNextToken() != IDENT)
        cer.Error("After PROGRAM must be an identifier", 776, toks.GetLine());
    if (toks.GetNextToken() != SEMIKOLON)
        cer.Error("; required", 775, toks.GetLine());
    toks.GetNextToken();

    while (vardecl(0) || constdecl(0) || procdecl()) {
    }

    ostr.EntryLabel();
    block();
    if (toks.GetToken() != POINT)
        cer.Error("After final END is a '.' expected", 123, toks.GetLine());
    if (toks.GetNextToken() != ENDOF)
        cer.Error("After END. must not stay anything", 874, toks.GetLine());

    ostr.ProgramEnd();
    write_symbols();
    write_myprocs();
    ostr.FileEnd();
}

void CParser::block()
{
    if (toks.GetToken() != BEGIN)
        cer.Error("BEGIN expected", 222, toks.GetLine());
    toks.GetNextToken();
    while (instruction()) {
    }
    if (toks.GetToken() != END)
        cer.Error("END expected", 223, toks.GetLine());
    toks.GetNextToken();
}

// A .COM image lives in one segment after the 256-byte PSP; beyond that the
// assembler would only warn and write a program that cannot run. Called by
// the code writer the moment its bound passes the limit, on the line being
// compiled; the compilation goes on, so that every later message is still
// reported, while the writer writes nothing more.
void CParser::report_image_too_large()
{
    cer.Error("Program too large for a .COM file, max 65280 bytes", 151, toks.GetLine());
}

// An output file that did not receive every byte must not pass for a
// successful compilation.
void CParser::check_output_written()
{
    ostr.Flush();
    if (ostr.Failed()) {
        char text[128];
        std::snprintf(text, sizeof text, "Could not write file %s", output_name);
        cer.Error(text, 104, toks.GetLine());
    }
}

void CParser::enter_nesting(int& depth)
{
    if (++depth > MAX_NESTING) {
        cer.Error("Nesting too deep, max 1000 levels", 150, toks.GetLine());
        cer.Abort();
    }
}
