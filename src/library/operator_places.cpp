#include "library/operator_places.h"

#include <string>

namespace tavo {

namespace {

std::vector<std::string_view> nas_lines(std::string_view nas)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < nas.size()) {
        std::size_t end = nas.find('\n', start);
        if (end == std::string_view::npos)
            end = nas.size();
        std::string_view line = nas.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The CALL of an arithmetic routine and the tokens of its operator.
struct Routine {
    std::string_view call;
    TokenType op, assignment;
};
constexpr Routine kRoutines[] = {
    {"CALL _add_", ADD, ADD_EQU}, {"CALL _sub_", SUB, SUB_EQU}, {"CALL _mul_", MUL, MUL_EQU},
    {"CALL _div_", DIV, DIV_EQU}, {"CALL _mod_", MOD, MOD_EQU},
};

const Routine* arithmetic_call(std::string_view line)
{
    for (const Routine& r : kRoutines)
        if (line == r.call)
            return &r;
    return nullptr;
}

// How a line of expression code changes the number of values on the stack;
// false for a line that no expression writes.
bool stack_effect(std::string_view line, int& effect)
{
    if (line.empty() || line == "CALL _neg_")
        effect = 0;
    else if (line.substr(0, 11) == "PUSH DWORD " || line == "CALL _wherex_" || line == "CALL _wherey_")
        effect = 1;
    else if (arithmetic_call(line) != nullptr)
        effect = -1;
    else
        return false;
    return true;
}

bool ends_operand(TokenType type)
{
    return type == IDENT || type == NUMBER || type == PAREN_R || type == WHEREX || type == WHEREY || type == CTRUE ||
           type == CFALSE;
}

// The operator before the operand whose first token is tokens[first]: back
// over opening parentheses and signs (a + or - that does not follow the end
// of an operand).
const ReadToken* operator_before(const std::vector<ReadToken>& tokens, std::size_t first)
{
    for (std::size_t k = first; k-- > 0;) {
        const TokenType type = tokens[k].type;
        const bool sign = (type == ADD || type == SUB) && (k == 0 || !ends_operand(tokens[k - 1].type));
        if (type != PAREN_L && !sign)
            return &tokens[k];
    }
    return nullptr;
}

} // namespace

std::vector<Position> operator_places(std::string_view nas, const std::vector<ReadToken>& tokens)
{
    const std::vector<std::string_view> lines = nas_lines(nas);
    std::vector<Position> places(lines.size());
    // current[i]: the token that was current when line i was written, + 1 (0: none).
    std::vector<std::size_t> current(lines.size());
    std::size_t read = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        while (read < tokens.size() && tokens[read].nas_lines_before <= i)
            ++read;
        current[i] = read;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Routine* routine = arithmetic_call(lines[i]);
        if (routine == nullptr)
            continue;
        // The right operand: the shortest run of lines before the CALL that leaves one value.
        int values = 0, effect = 0;
        std::size_t j = i;
        while (j-- > 0 && stack_effect(lines[j], effect) && (values += effect) != 1) {
        }
        if (j >= i || values != 1 || current[j] == 0)
            continue;
        const ReadToken* op = operator_before(tokens, current[j] - 1);
        if (op != nullptr && (op->type == routine->op || op->type == routine->assignment))
            places[i] = op->at;
    }
    return places;
}

} // namespace tavo
