// In-place arithmetic: one instruction on the variable's cell.
//   add = "ADD" "(" ident "," const_expr ")" ";" .   (SUB alike)
//   inc = "INC" "(" ident ")" ";" .                  (DEC alike)

#include "parser/parser.h"

// The keyword, "(" and the variable: common to all four statements.
TCell CParser::inplace_variable(msg::Id paren_message, msg::Id var_message)
{
    expect_next(PAREN_L, paren_message);
    expect_next(IDENT, var_message);
    return cell_of(variable_operand());
}

// Of an undefined variable the constant is not read at all, so the checks
// for ")" and ";" meet the expression's tokens instead.
int CParser::add_sub_statement(const char* mnemonic, msg::Id paren_message, msg::Id var_message)
{
    const TCell cell = inplace_variable(paren_message, var_message);
    expect_next(KOMMA, msg::COMMA_IN_ADD_SUB);
    toks.GetNextToken();
    if (cell.kind != TCell::NONE)
        ostr.AddImmediate(mnemonic, cell, const_expr());
    expect(PAREN_R, msg::PAREN_AFTER_ARGUMENTS);
    expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_ARGUMENTS);
    toks.GetNextToken();
    return 1;
}

int CParser::inc_dec_statement(const char* mnemonic, msg::Id paren_message, msg::Id var_message)
{
    const TCell cell = inplace_variable(paren_message, var_message);
    if (cell.kind != TCell::NONE)
        ostr.IncDecCell(mnemonic, cell);
    expect_next(PAREN_R, msg::PAREN_AFTER_ARGUMENTS);
    expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_ARGUMENTS);
    toks.GetNextToken();
    return 1;
}
