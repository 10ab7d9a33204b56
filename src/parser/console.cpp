// Console and screen statements:
//   write  = ("WRITE" | "WRITELN") [ "(" item { "," item } ")" ] ";" .
//   item   = string | expr .
//   readln = "READLN" [ "(" ident ")" ] ";" .
//   clrscr = "CLRSCR" ";" .
//   gotoxy = "GOTOXY" "(" expr "," expr ")" ";" .
// They push their operands and call the runtime routines that do the work.

#include "diagnostics/error.h"
#include "parser/parser.h"

int CParser::write_statement()
{
    const TokenType tt = toks.GetToken();
    if (toks.GetNextToken() == SEMIKOLON) {
        if (tt == WRITELN)
            ostr.Call("_print_endl_");
        toks.GetNextToken();
        return 1;
    }
    if (toks.GetToken() != PAREN_L)
        cer.Error("After WRITE or WRITELN must be ; or (<expr>);", 539, toks.GetLine());
    do {
        // Consumes the "(" before the first item and the "," before the others.
        if (toks.GetNextToken() == STRING) {
            ostr.PushStringAddress(add_str_tab(toks.GetString(), toks.GetStringLength()));
            ostr.Call("_print_string_");
            toks.GetNextToken();
        } else {
            expr();
            ostr.Call("_print_longint_");
            ostr.EmptyLine();
        }
    } while (toks.GetToken() == KOMMA);
    if (toks.GetToken() != PAREN_R)
        cer.Error("')' expected", 235, toks.GetLine());
    if (toks.GetNextToken() != SEMIKOLON)
        cer.Error("; expected", 236, toks.GetLine());
    if (tt == WRITELN)
        ostr.Call("_print_endl_");
    toks.GetNextToken();
    return 1;
}

int CParser::readln_statement()
{
    if (toks.GetNextToken() == SEMIKOLON) {
        ostr.Call("_input_");
        toks.GetNextToken();
        return 1;
    }
    if (toks.GetToken() != PAREN_L)
        cer.Error("( expected", 574, toks.GetLine());
    if (toks.GetNextToken() != IDENT)
        cer.Error("a variable is expected (READLN)", 564, toks.GetLine());
    const TCell cell = cell_of(variable_operand());
    if (toks.GetNextToken() != PAREN_R)
        cer.Error(") expected", 574, toks.GetLine());
    if (toks.GetNextToken() != SEMIKOLON)
        cer.Error("; expected", 574, toks.GetLine());
    if (cell.kind != TCell::NONE)
        ostr.PushCellAddress(cell);
    ostr.Call("_input_longint_");
    toks.GetNextToken();
    return 1;
}

int CParser::clrscr_statement()
{
    ostr.Call("_clrscr_");
    toks.GetNextToken();
    expect_semicolon("; expected", 236);
    return 1;
}

int CParser::gotoxy_statement()
{
    if (toks.GetNextToken() != PAREN_L)
        cer.Error("After GOTOXY must be (", 759, toks.GetLine());
    toks.GetNextToken();
    expr();
    if (toks.GetToken() != KOMMA)
        cer.Error(", required", 723, toks.GetLine());
    toks.GetNextToken();
    expr();
    if (toks.GetToken() != PAREN_R)
        cer.Error("A ) is expected", 895, toks.GetLine());
    if (toks.GetNextToken() != SEMIKOLON)
        cer.Error("After instruction is a ; expected", 390, toks.GetLine());
    ostr.Call("_gotoxy_");
    toks.GetNextToken();
    return 1;
}
