// Conditions and loops:
//   if        = "IF" condition "THEN" instruction [ "ELSE" instruction ] .
//   repeat    = "REPEAT" { instruction } "UNTIL" condition ";" .
//   while     = "WHILE" condition "DO" instruction .
//   for       = "FOR" ident "=" expr ("TO" | "DOWNTO") expr "DO" instruction .
//   condition = expr ("==" | "!=" | "<" | ">" | "<=" | ">=") expr .
// Every statement takes its label numbers from the counters before it
// compiles a nested statement, so nested statements never share a label.

#include <iterator>

#include "parser/parser.h"

namespace {

// Conditional jumps by comparison token, EQUAL to GREATER_EQUAL in token order.
// IF and REPEAT jump when the comparison holds, WHILE when it does not.
constexpr const char* jump_if_true[] = {"JE", "JNE", "JL", "JG", "JLE", "JGE"};
constexpr const char* jump_if_false[] = {"JNE", "JE", "JNL", "JNG", "JNLE", "JNGE"};

// The comparison tokens are the codes EQUAL to GREATER_EQUAL, in the order of
// the jump tables, and no other token lies between them.
static_assert(NOT_EQUAL == EQUAL + 1 && LESS == EQUAL + 2 && GREATER == EQUAL + 3 && LESS_EQUAL == EQUAL + 4 &&
                  GREATER_EQUAL == EQUAL + 5,
              "comparison tokens out of order");
static_assert(std::size(jump_if_true) == GREATER_EQUAL - EQUAL + 1 &&
                  std::size(jump_if_false) == std::size(jump_if_true),
              "a jump for every comparison token");

bool is_comparison(TokenType t) { return t >= EQUAL && t <= GREATER_EQUAL; }

} // namespace

// Compiles both sides and the compare, then the jump to <family><n>_; with no
// comparison operator there is no jump.
void CParser::condition(const char* const jumps[], const char* family, long n, msg::Id message)
{
    expr();
    const TokenType tt = toks.GetToken();
    if (!is_comparison(tt))
        error(message);
    toks.GetNextToken();
    expr();
    ostr.Compare();
    if (is_comparison(tt))
        ostr.Jump(jumps[tt - EQUAL], family, n);
}

int CParser::if_statement()
{
    toks.GetNextToken();
    condition(jump_if_true, "_if", ifnr, msg::COMPARISON_IN_IF);
    const long elnr = elsenr++;
    ostr.Jump("jmp", "_else", elnr);
    ostr.Label("_if", ifnr++);
    expect(THEN, msg::THEN_AFTER_IF);
    toks.GetNextToken();

    const long ennr = endnr++;
    if (!instruction())
        error(msg::INSTRUCTION_AFTER_THEN);
    ostr.Jump("jmp", "_endif", ennr);
    ostr.Label("_else", elnr);
    if (toks.GetToken() == ELSE) {
        toks.GetNextToken();
        if (!instruction())
            error(msg::INSTRUCTION_AFTER_ELSE);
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
    expect(UNTIL, msg::UNTIL_EXPECTED);
    ostr.SetSourceLine(toks.GetLine()); // the condition is the UNTIL line's code
    toks.GetNextToken();
    condition(jump_if_true, "_repend", rep, msg::COMPARISON_IN_LOOP);
    ostr.Jump("jmp", "_repstart", rep);
    ostr.Label("_repend", rep);
    expect(SEMIKOLON, msg::SEMICOLON_AFTER_UNTIL);
    toks.GetNextToken();
    return 1;
}

int CParser::while_statement()
{
    const long rep = repnum++;
    ostr.Label("_repstart", rep);
    toks.GetNextToken();
    condition(jump_if_false, "_repend", rep, msg::COMPARISON_IN_LOOP);
    expect(DO, msg::DO_AFTER_WHILE);
    toks.GetNextToken();
    if (!instruction())
        error(msg::INSTRUCTION_AFTER_DO);
    ostr.Jump("jmp", "_repstart", rep);
    ostr.Label("_repend", rep);
    return 1;
}

// The start value and the limit are stored once; before every pass the
// variable is compared with the limit and stepped, and only then the body runs.
int CParser::for_statement()
{
    expect_next(IDENT, msg::VARIABLE_AFTER_FOR);
    const TCell cell = cell_of(variable_operand());
    expect_next(EQU_MOV, msg::EQUALS_IN_FOR);
    toks.GetNextToken();
    expr();
    if (cell.kind != TCell::NONE)
        ostr.PopCell(cell);

    const long fn = fornr++;
    const TokenType tt = toks.GetToken();
    if (tt != TO && tt != DOWNTO)
        error(msg::TO_OR_DOWNTO);
    toks.GetNextToken();
    expr();
    ostr.PopForLimit(fn);
    expect(DO, msg::DO_AFTER_FOR);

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
        error(msg::INSTRUCTION_AFTER_FOR);
    ostr.Jump("JMP", "_forloop", fn);
    ostr.Label("_forend", fn);
    return 1;
}
