// In-place arithmetic: one instruction on the variable's cell.
//   add = "ADD" "(" ident "," const_expr ")" ";" .   (SUB alike)
//   inc = "INC" "(" ident ")" ";" .                  (DEC alike)

#include "parser/parser.h"

// The keyword, "(" and the variable: common to all four statements.
TCell CParser::inplace_variable(msg::Id paren_message, msg::Id var_message)
{
    if (toks.GetNextToken() != PAREN_L)
        error(paren_message);
    if (toks.GetNextToken() != IDENT)
        error(var_message);
    return cell_of(variable_operand());
}

// Of an undefined variable the constant is not read at all, so the checks
// for ")" and ";" meet the expression's tokens instead.
int CParser::add_sub_statement(const char* mnemonic, msg::Id paren_message, msg::Id var_message)
{
    const TCell cell = inplace_variable(paren_message, var_message);
    if (toks.GetNextToken() != KOMMA)
        error(msg::COMMA_IN_ADD_SUB);
    toks.GetNextToken();
    if (cell.kind != TCell::NONE)
        ostr.AddImmediate(mnemonic, cell, const_expr());
    if (toks.GetToken() != PAREN_R)
        error(msg::PAREN_AFTER_ARGUMENTS);
    if (toks.GetNextToken() != SEMIKOLON)
        error(msg::SEMICOLON_AFTER_ARGUMENTS);
    toks.GetNextToken();
    return 1;
}

int CParser::inc_dec_statement(const char* mnemonic, msg::Id paren_message, msg::Id var_message)
{
    const TCell cell = inplace_variable(paren_message, var_message);
    if (cell.kind != TCell::NONE)
        ostr.IncDecCell(mnemonic, cell);
    if (toks.GetNextToken() != PAREN_R)
        error(msg::PAREN_AFTER_ARGUMENTS);
    if (toks.GetNextToken() != SEMIKOLON)
        error(msg::SEMICOLON_AFTER_ARGUMENTS);
    toks.GetNextToken();
    return 1;
}
