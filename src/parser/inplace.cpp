// In-place arithmetic: one instruction on the variable's cell.
//   add = "ADD" "(" ident "," const_expr ")" ";" .   (SUB alike)
//   inc = "INC" "(" ident ")" ";" .                  (DEC alike)

#include "diagnostics/error.h"
#include "parser/parser.h"

// The keyword, "(" and the variable: common to all four statements.
TCell CParser::inplace_variable(const char* paren_message, const char* var_message)
{
    if (toks.GetNextToken() != PAREN_L)
        cer.Error(paren_message, 759, toks.GetLine());
    if (toks.GetNextToken() != IDENT)
        cer.Error(var_message, 375, toks.GetLine());
    return cell_of(variable_operand());
}

// Of an undefined variable the constant is not read at all, so the checks
// for ")" and ";" meet the expression's tokens instead.
int CParser::add_sub_statement(const char* mnemonic, const char* paren_message, const char* var_message)
{
    const TCell cell = inplace_variable(paren_message, var_message);
    if (toks.GetNextToken() != KOMMA)
        cer.Error("a , is expected", 296, toks.GetLine());
    toks.GetNextToken();
    if (cell.kind != TCell::NONE)
        ostr.AddImmediate(mnemonic, cell, const_expr());
    if (toks.GetToken() != PAREN_R)
        cer.Error("A ) is expected", 895, toks.GetLine());
    if (toks.GetNextToken() != SEMIKOLON)
        cer.Error("After instruction is a ; expected", 390, toks.GetLine());
    toks.GetNextToken();
    return 1;
}

int CParser::inc_dec_statement(const char* mnemonic, const char* paren_message, const char* var_message)
{
    const TCell cell = inplace_variable(paren_message, var_message);
    if (cell.kind != TCell::NONE)
        ostr.IncDecCell(mnemonic, cell);
    if (toks.GetNextToken() != PAREN_R)
        cer.Error("A ) is expected", 895, toks.GetLine());
    if (toks.GetNextToken() != SEMIKOLON)
        cer.Error("After instruction is a ; expected", 390, toks.GetLine());
    toks.GetNextToken();
    return 1;
}
