// Runtime expressions, compiled to stack code in postfix order:
//   expr    = term { ("+" | "-") term } .
//   term    = factor { ("*" | "/" | "%") factor } .
//   factor  = { "+" | "-" } operand .
//   operand = number | ident | "(" expr ")" | WHEREX | WHEREY | TRUE | FALSE .
// Each operand pushes one dword; each operator's routine replaces the two
// values under it by its result.

#include "parser/parser.h"

namespace {

// The arithmetic operators: each one's assignment form and the runtime
// routine that computes both.
struct TOperator {
    TokenType op;
    TokenType assignment;
    const char* routine;
};
constexpr TOperator operators[] = {
    {ADD, ADD_EQU, "_add_"}, {SUB, SUB_EQU, "_sub_"}, {MUL, MUL_EQU, "_mul_"},
    {DIV, DIV_EQU, "_div_"}, {MOD, MOD_EQU, "_mod_"},
};

} // namespace

const char* arithmetic_routine(TokenType op)
{
    for (const TOperator& o : operators)
        if (o.op == op)
            return o.routine;
    return nullptr;
}

const char* compound_routine(TokenType assignment)
{
    for (const TOperator& o : operators)
        if (o.assignment == assignment)
            return o.routine;
    return nullptr;
}

TCell cell_of(const TNameRef& ref)
{
    if (ref.idpos == 0)
        return {TCell::GLOBAL, ref.identnr[0]};
    if (ref.idpos == 1)
        return {TCell::LOCAL, pos_loc_syms + ref.identnr[1]};
    return {TCell::NONE, 0};
}

void CParser::expr()
{
    term();
    while (toks.GetToken() == ADD || toks.GetToken() == SUB) {
        const TokenType a = toks.GetToken();
        toks.GetNextToken();
        term();
        ostr.Call(arithmetic_routine(a));
        ostr.EmptyLine();
    }
}

void CParser::term()
{
    factor();
    while (toks.GetToken() == MUL || toks.GetToken() == DIV || toks.GetToken() == MOD) {
        const TokenType a = toks.GetToken();
        toks.GetNextToken();
        factor();
        ostr.Call(arithmetic_routine(a));
        ostr.EmptyLine();
    }
}

void CParser::factor()
{
    // Only the number of minus signs counts.
    int negate = 1;
    while (toks.GetToken() == ADD || toks.GetToken() == SUB) {
        if (toks.GetToken() == SUB)
            negate = -negate;
        toks.GetNextToken();
    }

    switch (toks.GetToken()) {
    case NUMBER: ostr.PushNumber(toks.GetNumber()); break;
    case IDENT: {
        const TNameRef ref = resolve_current_name();
        if (!ref.defined())
            error(msg::NOT_DEFINED);
        else if (ref.type() == VARIABLE)
            ostr.PushCell(cell_of(ref));
        else if (ref.type() == CONSTANT)
            ostr.PushNumber(ref.symbol().ext);
        else
            error(msg::PROCEDURE_IN_EXPR);
        break;
    }
    case PAREN_L:
        enter_nesting(expression_depth);
        toks.GetNextToken();
        expr();
        --expression_depth;
        expect(PAREN_R, msg::PAREN_IN_EXPRESSION);
        break;
    case WHEREX: ostr.Call("_wherex_"); break;
    case WHEREY: ostr.Call("_wherey_"); break;
    case CTRUE: ostr.PushNumber(1); break;
    case CFALSE: ostr.PushNumber(0); break;
    default: report_incorrect_token(); break;
    }
    if (negate == -1)
        ostr.Call("_neg_");
    toks.GetNextToken();
}
