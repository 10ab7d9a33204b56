// Statements: the dispatch on the first token, the compound statement, the
// assignment and the procedure call.
//   instruction = readln | write | compound | repeat | while | for | if
//               | clrscr | gotoxy | add | sub | inc | dec | name_statement .
//   compound    = block ";" .
//   name_statement = ident ";"                          (procedure call)
//                  | ident assign_op expr ";" .         (assignment)
//   assign_op   = "=" | "+=" | "-=" | "*=" | "/=" | "%=" .
// A wrong token is reported and then taken for the one expected; nothing
// is skipped to resynchronise.

#include "diagnostics/error.h"
#include "parser/parser.h"

// Returns nonzero after one statement, 0 (consuming nothing) at a token that
// starts none.
int CParser::instruction()
{
    switch (toks.GetToken()) {
    case READLN: return readln_statement();
    case WRITELN:
    case WRITE: return write_statement();
    case BEGIN: return nested(&CParser::compound_statement);
    case REPEAT: return nested(&CParser::repeat_statement);
    case WHILE: return nested(&CParser::while_statement);
    case FOR: return nested(&CParser::for_statement);
    case IF: return nested(&CParser::if_statement);
    case CLRSCR: return clrscr_statement();
    case GOTOXY: return gotoxy_statement();
    case ADD_FUNC: return add_sub_statement("ADD", "After ADD must be (", "var expected ( ADD( <var>, <const> );!!!)");
    case SUB_FUNC: return add_sub_statement("SUB", "After SUB must be (", "var expected ( SUB( <var>, <const> );!!!)");
    case INC_FUNC: return inc_dec_statement("INC", "After INC must be (", "var expected ( INC( <var> );!!!)");
    case DEC_FUNC: return inc_dec_statement("DEC", "After DEC must be (", "var expected ( DEC( <var> );!!!)");
    case IDENT: return name_statement();
    default: return 0;
    }
}

// A statement that holds statements is one level of nesting while it is compiled.
int CParser::nested(int (CParser::*statement)())
{
    enter_nesting(statement_depth);
    const int compiled = (this->*statement)();
    --statement_depth;
    return compiled;
}

int CParser::compound_statement()
{
    block();
    if (toks.GetToken() != SEMIKOLON)
        cer.Error("After END must be semikolon", 165, toks.GetLine());
    toks.GetNextToken();
    return 1;
}

int CParser::name_statement()
{
    const TNameRef ref = resolve_name(toks.GetIdent(), toks.GetIdentLength(), toks.GetIdentHash());
    if (!ref.defined()) {
        cer.Error("Symbol not defined", 266, toks.GetLine());
        return recover_name_statement();
    }
    switch (ref.type()) {
    case PROC: return procedure_call(ref.identnr[0]);
    case CONSTANT:
        cer.Error("Symbol is constant, =, +=, -=, *=, /= or %= not allowed", 566, toks.GetLine());
        return recover_name_statement();
    default: return assignment(cell_of(ref));
    }
}

// A statement on a name that cannot be assigned is read to its end like an
// assignment, so that the parse moves on; only the expression's code is written.
int CParser::recover_name_statement()
{
    if (toks.GetNextToken() == SEMIKOLON) {
        toks.GetNextToken();
        return 1;
    }
    if (toks.GetToken() != EQU_MOV && !compound_routine(toks.GetToken()))
        cer.Error("=, +=, -=, *=, /= or %= expected", 247, toks.GetLine());
    toks.GetNextToken();
    expr();
    expect_semicolon("; expected", 236);
    return 1;
}

// A procedure is called by its bare name; its label carries its index.
int CParser::procedure_call(int identnr)
{
    ostr.CallProc(identnr);
    if (toks.GetNextToken() != SEMIKOLON)
        cer.Error("After instruction must be ;", 154, toks.GetLine());
    toks.GetNextToken();
    return 1;
}

// The old value is the left operand of a compound operator, so it is pushed
// before the expression; the target cell is written once, at the end.
int CParser::assignment(TCell cell)
{
    const TokenType op = toks.GetNextToken();
    const char* const routine = compound_routine(op); // nullptr for "="
    if (routine)
        ostr.PushCell(cell);
    else if (op != EQU_MOV)
        cer.Error("=, +=, -=, *=, /= or %= expected", 247, toks.GetLine());
    toks.GetNextToken();
    expr();
    if (toks.GetToken() != SEMIKOLON)
        cer.Error("; expected", 236, toks.GetLine());
    if (routine)
        ostr.Call(routine);
    ostr.PopCell(cell);
    ostr.EmptyLine();
    toks.GetNextToken();
    return 1;
}

// The variable that READLN, FOR, ADD, SUB, INC and DEC name: looked up by the
// scanner's last identifier text, also when the token in its place was none.
TNameRef CParser::variable_operand()
{
    const TNameRef ref = resolve_name(toks.GetIdent(), toks.GetIdentLength(), toks.GetIdentHash());
    if (!ref.defined())
        cer.Error("Symbol not defined", 266, toks.GetLine());
    else if (ref.type() != VARIABLE)
        cer.Error("a variable is expected", 739, toks.GetLine());
    return ref;
}

// Checks the token where the final ";" belongs and consumes it, whatever it is.
void CParser::expect_semicolon(const char* message, int number)
{
    if (toks.GetToken() != SEMIKOLON)
        cer.Error(message, number, toks.GetLine());
    toks.GetNextToken();
}
