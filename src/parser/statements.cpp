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

#include "parser/parser.h"

// Returns nonzero after one statement, 0 (consuming nothing) at a token that
// starts none.
int CParser::instruction()
{
    // The code of a statement belongs to the line of its first token, as a
    // debugger shows it, until a nested statement takes over.
    const long outer_line = ostr.SourceLine();
    ostr.SetSourceLine(toks.GetLine());
    const int compiled = dispatch_statement();
    ostr.SetSourceLine(outer_line);
    return compiled;
}

int CParser::dispatch_statement()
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
    case ADD_FUNC: return add_sub_statement("ADD", msg::PAREN_AFTER_ADD, msg::VARIABLE_IN_ADD);
    case SUB_FUNC: return add_sub_statement("SUB", msg::PAREN_AFTER_SUB, msg::VARIABLE_IN_SUB);
    case INC_FUNC: return inc_dec_statement("INC", msg::PAREN_AFTER_INC, msg::VARIABLE_IN_INC);
    case DEC_FUNC: return inc_dec_statement("DEC", msg::PAREN_AFTER_DEC, msg::VARIABLE_IN_DEC);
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
    expect(SEMIKOLON, msg::SEMICOLON_AFTER_COMPOUND);
    toks.GetNextToken();
    return 1;
}

int CParser::name_statement()
{
    const TNameRef ref = resolve_current_name();
    if (!ref.defined()) {
        error(msg::NOT_DEFINED);
        return recover_name_statement();
    }
    switch (ref.type()) {
    case PROC: return procedure_call(ref.identnr[0]);
    case CONSTANT: error(msg::ASSIGNMENT_TO_CONSTANT); return recover_name_statement();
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
        error(msg::ASSIGNMENT_OPERATOR);
    toks.GetNextToken();
    expr();
    expect(SEMIKOLON, msg::SEMICOLON_EXPECTED);
    toks.GetNextToken();
    return 1;
}

// A procedure is called by its bare name; its label carries its index.
int CParser::procedure_call(int identnr)
{
    ostr.CallProc(identnr);
    expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_CALL);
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
        error(msg::ASSIGNMENT_OPERATOR);
    toks.GetNextToken();
    expr();
    expect(SEMIKOLON, msg::SEMICOLON_EXPECTED);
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
    const TNameRef ref = resolve_current_name();
    if (!ref.defined())
        error(msg::NOT_DEFINED);
    else if (ref.type() != VARIABLE)
        error(msg::NOT_A_VARIABLE);
    return ref;
}
