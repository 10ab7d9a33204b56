// Console and screen statements:
//   write  = ("WRITE" | "WRITELN") [ "(" item { "," item } ")" ] ";" .
//   item   = string | expr .
//   readln = "READLN" [ "(" ident ")" ] ";" .
//   clrscr = "CLRSCR" ";" .
//   gotoxy = "GOTOXY" "(" expr "," expr ")" ";" .
// They push their operands and call the runtime routines that do the work.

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
    expect(PAREN_L, msg::WRITE_ARGUMENTS);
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
    expect(PAREN_R, msg::PAREN_AFTER_WRITE_ITEMS);
    expect_next(SEMIKOLON, msg::SEMICOLON_EXPECTED);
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
    expect(PAREN_L, msg::PAREN_BEFORE_READLN_VARIABLE);
    expect_next(IDENT, msg::VARIABLE_IN_READLN);
    const TCell cell = cell_of(variable_operand());
    expect_next(PAREN_R, msg::PAREN_AFTER_READLN_VARIABLE);
    expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_READLN);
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
    expect(SEMIKOLON, msg::SEMICOLON_EXPECTED);
    toks.GetNextToken();
    return 1;
}

int CParser::gotoxy_statement()
{
    expect_next(PAREN_L, msg::PAREN_AFTER_GOTOXY);
    toks.GetNextToken();
    expr();
    expect(KOMMA, msg::COMMA_IN_GOTOXY);
    toks.GetNextToken();
    expr();
    expect(PAREN_R, msg::PAREN_AFTER_ARGUMENTS);
    expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_ARGUMENTS);
    ostr.Call("_gotoxy_");
    toks.GetNextToken();
    return 1;
}
