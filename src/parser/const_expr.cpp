// Constant expressions, evaluated while they are parsed:
//   const_expr   = const_term { ("+" | "-") const_term } .
//   const_term   = const_factor { ("*" | "/" | "%") const_factor } .
//   const_factor = { "+" | "-" } ( ident | number | "(" const_expr ")" ) .
// All arithmetic is 32-bit two's complement and wraps without notice.

#include <cstdint>
#include <cstdio>

#include "diagnostics/error.h"
#include "parser/parser.h"

namespace {

using u32 = std::uint32_t;

// Signed overflow is undefined in C++, so add, sub, mul and neg compute in unsigned and convert
// back here: 2147483647 + 1 becomes -2147483648.
std::int32_t wrap(u32 v) { return static_cast<std::int32_t>(v); }
std::int32_t add(std::int32_t a, std::int32_t b) { return wrap(static_cast<u32>(a) + static_cast<u32>(b)); }
std::int32_t sub(std::int32_t a, std::int32_t b) { return wrap(static_cast<u32>(a) - static_cast<u32>(b)); }
std::int32_t mul(std::int32_t a, std::int32_t b) { return wrap(static_cast<u32>(a) * static_cast<u32>(b)); }
std::int32_t neg(std::int32_t a) { return wrap(0u - static_cast<u32>(a)); }

// Truncates toward zero; the one quotient that does not fit wraps around.
std::int32_t quotient(std::int32_t a, std::int32_t b) { return (b == -1) ? neg(a) : a / b; }
// Dividing by -1 leaves no remainder, and answering 0 directly avoids -2147483648 % -1, which is
// undefined because its quotient does not fit. As in quotient, b must not be 0; const_term checks
// that first.
std::int32_t remainder(std::int32_t a, std::int32_t b) { return (b == -1) ? 0 : a % b; }

} // namespace

// Expects the first token of the expression to be current and leaves the token after it current.
// Folding from the left makes 10 - 3 - 2 equal (10 - 3) - 2 = 5.
std::int32_t CParser::const_expr()
{
    std::int32_t value = const_term();
    while (toks.GetToken() == ADD || toks.GetToken() == SUB) {
        const TokenType a = toks.GetToken();
        toks.GetNextToken();
        const std::int32_t right = const_term();
        value = (a == ADD) ? add(value, right) : sub(value, right);
    }
    return value;
}

std::int32_t CParser::const_term()
{
    std::int32_t value = const_factor();
    while (toks.GetToken() == MUL || toks.GetToken() == DIV || toks.GetToken() == MOD) {
        // Saved because reading the right operand moves the scanner past the operator.
        const TokenType a = toks.GetToken();
        toks.GetNextToken();
        const std::int32_t right = const_factor();
        if (a == MUL) {
            value = mul(value, right);
        } else if (right == 0) {
            error(msg::DIVISION_BY_ZERO);
            value = 0;
        } else {
            value = (a == DIV) ? quotient(value, right) : remainder(value, right);
        }
    }
    return value;
}

// Signs bind tighter than the operators, so -7 / 2 is (-7) / 2 = -3.
std::int32_t CParser::const_factor()
{
    int negate = 1;
    while (toks.GetToken() == ADD || toks.GetToken() == SUB) {
        if (toks.GetToken() == SUB)
            negate = -negate;
        toks.GetNextToken();
    }

    // Stays 0 on the error paths below.
    std::int32_t value = 0;
    switch (toks.GetToken()) {
    case IDENT: {
        const TNameRef ref = resolve_current_name();
        if (!ref.defined())
            error(msg::NOT_DEFINED);
        else if (ref.type() == VARIABLE)
            error(msg::VARIABLE_IN_CONST);
        else if (ref.type() == CONSTANT)
            value = ref.symbol().ext;
        else
            error(msg::PROCEDURE_IN_CONST_EXPR);
        break;
    }
    case NUMBER: value = toks.GetNumber(); break;
    case PAREN_L:
        // The depth counter is shared with factor(), so each entry needs the matching decrement
        // after the inner expression.
        enter_nesting(expression_depth);
        toks.GetNextToken();
        value = const_expr();
        --expression_depth;
        expect(PAREN_R, msg::PAREN_IN_EXPRESSION);
        break;
    default: report_incorrect_token(); break;
    }
    if (negate == -1)
        value = neg(value);
    // Steps past the operand's last token: the name, the number, the ")" or the token just
    // reported as incorrect.
    toks.GetNextToken();
    return value;
}

// The token's code goes to the console first, then the message.
void CParser::report_incorrect_token()
{
    // Room for the longest 32-bit int: sign, ten digits, CR, LF and the terminator make 14.
    char code[16];
    std::snprintf(code, sizeof code, "%d\r\n", static_cast<int>(toks.GetToken()));
    cer.Console(code);
    error(msg::INCORRECT_TOKEN);
}
