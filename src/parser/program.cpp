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

CParser::CParser(std::string_view source, std::string* nas, const char* destfile) : output_name(destfile)
{
    toks.OpenMemory(source.data(), source.size());
    ostr.OpenMemory(nas);
    ostr.OnTooLarge([this] { report_image_too_large(); });
    cer.SetFlushOnAbort([](void* writer) { static_cast<CAsmWriter*>(writer)->Flush(); }, &ostr);
}

void CParser::KeepNotes(TSourceNotes* keep, std::vector<long>* line_map)
{
    notes = keep;
    ostr.KeepLineMap(line_map);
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
    expect_next(PROGRAM, msg::PROGRAM_FIRST);
    expect_next(IDENT, msg::IDENT_AFTER_PROGRAM);
    expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_PROGRAM);
    toks.GetNextToken();

    while (vardecl(0) || constdecl(0) || procdecl()) {
    }

    ostr.EntryLabel();
    block();
    expect(POINT, msg::POINT_AFTER_FINAL_END);
    expect_next(ENDOF, msg::NOTHING_AFTER_END);

    // The program's closing lines belong to its final END; what follows, to no line.
    ostr.SetSourceLine(end_line);
    ostr.ProgramEnd();
    ostr.SetSourceLine(0);
    write_symbols();
    write_myprocs();
    ostr.FileEnd();
}

void CParser::block()
{
    expect(BEGIN, msg::BEGIN_EXPECTED);
    toks.GetNextToken();
    while (instruction()) {
    }
    expect(END, msg::END_EXPECTED);
    end_line = toks.GetLine();
    toks.GetNextToken();
}

// A .COM image lives in one segment after the 256-byte PSP; beyond that the
// assembler would only warn and write a program that cannot run. Called by
// the code writer the moment its bound passes the limit, on the line being
// compiled; the compilation goes on, so that every later message is still
// reported, while the writer writes nothing more.
void CParser::report_image_too_large() { error(msg::PROGRAM_TOO_LARGE); }

// An output file that did not receive every byte must not pass for a
// successful compilation.
void CParser::check_output_written()
{
    ostr.Flush();
    if (ostr.Failed()) {
        char text[128];
        const msg::TMessage& m = msg::table[msg::CANNOT_WRITE_OUTPUT];
        std::snprintf(text, sizeof text, m.text, output_name);
        cer.Error(text, m.number, toks.GetLine());
    }
}

void CParser::enter_nesting(int& depth)
{
    if (++depth > MAX_NESTING) {
        error(msg::NESTING_TOO_DEEP);
        cer.Abort();
    }
}
