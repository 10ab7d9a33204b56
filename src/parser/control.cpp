// Conditions and loops:
//   if        = "IF" condition "THEN" instruction [ "ELSE" instruction ] .
//   repeat    = "REPEAT" { instruction } "UNTIL" condition ";" .
//   while     = "WHILE" condition "DO" instruction .
//   for       = "FOR" ident "=" expr ("TO" | "DOWNTO") expr "DO" instruction .
//   condition = expr ("==" | "!=" | "<" | ">" | "<=" | ">=") expr .
// Every statement takes its label numbers from the counters before it
// compiles a nested statement, so nested statements never share a label.

#include "diagnostics/error.h"
#include "parser/parser.h"

namespace {

// Conditional jumps by comparison token, EQUAL to GREATER_EQUAL in token order.
// IF and REPEAT jump when the comparison holds, WHILE when it does not.
const char* const jump_if_true[] = {"JE", "JNE", "JL", "JG", "JLE", "JGE"};
const char* const jump_if_false[] = {"JNE", "JE", "JNL", "JNG", "JNLE", "JNGE"};

const char* const if_compare_message = "In an IF instruction must be ==, >=, <=, !=, > or <";
const char* const loop_compare_message = "In an logical compare-instruction must be ==, >=, <=, !=, > or <";

bool is_comparison(TokenType t) { return t >= EQUAL && t <= GREATER_EQUAL; }

} // namespace

// Compiles both sides and the compare, then the jump to <family><n>_; with no
// comparison operator there is no jump.
void CParser::condition(const char* const jumps[], const char* family, long n, const char* message)
{
    expr();
    const TokenType tt = toks.GetToken();
    if (!is_comparison(tt))
        cer.Error(message, 564, toks.GetLine());
    toks.GetNextToken();
    expr();
    ostr.Compare();
    if (is_comparison(tt))
        ostr.Jump(jumps[tt - EQUAL], family, n);
}

int CParser::if_statement()
{
    toks.GetNextToken();
    condition(jump_if_true, "_if", ifnr, if_compare_message);
    const long elnr = elsenr++;
    ostr.Jump("jmp", "_else", elnr);
    ostr.Label("_if", ifnr++);
    if (toks.GetToken() != THEN)
        cer.Error("After IF must be THEN", 196, toks.GetLine());
    toks.GetNextToken();

    const long ennr = endnr++;
    if (!instruction())
        cer.Error("After THEN must be an instruction or a block", 789, toks.GetLine());
    ostr.Jump("jmp", "_endif", ennr);
    ostr.Label("_else", elnr);
    if (toks.GetToken() == ELSE) {
        toks.GetNextToken();
        if (!instruction())
            cer.Error("After ELSE must be an instruction or a block", 790, toks.GetLine());
        ostr.Jump("jmp", "_endif", ennr);
    }
    ostr.Label("_endif", ennr);
    return 1;
}

int CParser::repeat_statement()
{
    const long rep = repnum++;
    ostr.Label("_repstart", rep);
    toks.GetNextToken();
    while (instruction()) {
    }
    if (toks.GetToken() != UNTIL)
        cer.Error("UNTIL expected", 474, toks.GetLine());
    ostr.SetSourceLine(toks.GetLine()); // the condition is the UNTIL line's code
    toks.GetNextToken();
    condition(jump_if_true, "_repend", rep, loop_compare_message);
    ostr.Jump("jmp", "_repstart", rep);
    ostr.Label("_repend", rep);
    expect_semicolon("; expected", 278);
    return 1;
}

int CParser::while_statement()
{
    const long rep = repnum++;
    ostr.Label("_repstart", rep);
    toks.GetNextToken();
    condition(jump_if_false, "_repend", rep, loop_compare_message);
    if (toks.GetToken() != DO)
        cer.Error("DO expected", 545, toks.GetLine());
    toks.GetNextToken();
    if (!instruction())
        cer.Error("instruction or block expected", 789, toks.GetLine());
    ostr.Jump("jmp", "_repstart", rep);
    ostr.Label("_repend", rep);
    return 1;
}

// The start value and the limit are stored once; before every pass the
// variable is compared with the limit and stepped, and only then the body runs.
int CParser::for_statement()
{
    if (toks.GetNextToken() != IDENT)
        cer.Error("Variable expected!!!)", 375, toks.GetLine());
    const TCell cell = cell_of(variable_operand());
    if (toks.GetNextToken() != EQU_MOV)
        cer.Error("= expected", 145, toks.GetLine());
    toks.GetNextToken();
    expr();
    if (cell.kind != TCell::NONE)
        ostr.PopCell(cell);

    const long fn = fornr++;
    const TokenType tt = toks.GetToken();
    if (tt != TO && tt != DOWNTO)
        cer.Error("TO or DOWNTO required", 198, toks.GetLine());
    toks.GetNextToken();
    expr();
    ostr.PopForLimit(fn);
    if (toks.GetToken() != DO)
        cer.Error("DO expected", 593, toks.GetLine());

    ostr.Label("_forloop", fn);
    ostr.LoadForVariable(cell);
    ostr.CompareForLimit(fn);
    if (tt == TO || tt == DOWNTO) {
        ostr.Jump(tt == TO ? "JLE" : "JGE", "_forstart", fn);
        ostr.Jump("JMP", "_forend", fn);
        ostr.ForStep(fn, tt == TO ? "INC" : "DEC", cell);
    }
    toks.GetNextToken();
    if (!instruction())
        cer.Error("Instruction(s) is(are) expected", 269, toks.GetLine());
    ostr.Jump("JMP", "_forloop", fn);
    ostr.Label("_forend", fn);
    return 1;
}
