// Expressions and conditions of the language, as a debugger reads them:
// breakpoint conditions (`i == 5`, `total > 100`), the values in a
// logpoint's message, watches, hovers and the new value of setVariable.
//
// The grammar is the language's own: numbers of at most 64 digits up to
// 2147483647, names (case does not matter; `PROC.name` names a procedure's
// local from anywhere), TRUE, FALSE, WHEREX, WHEREY, parentheses, signs,
// `* / %` above `+ -`, and for a condition exactly one comparison
// (`== != < > <= >=`). The arithmetic is the runtime's: every result wraps
// to 32 bits, `/` truncates toward zero, `%` has the sign of its left
// operand, and a division by zero or -2147483648 / -1 is an error, as the
// program's own division stops with "Divide overflow".
//
// An expression is read once into postfix form (the order the compiler's
// stack code computes in); its names are then bound to what they stand for
// in one scope, and it is computed as often as needed (a condition at every
// hit of its breakpoint) without reading the text again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tavodap {

// What a name stands for once bound.
struct Operand {
    enum class Kind { kNumber, kCell, kCursorColumn, kCursorRow, kRegister };
    Kind kind = Kind::kNumber;
    int32_t number = 0; // kNumber: the value (a constant's, TRUE's)
    uint16_t cell = 0;  // kCell: the segment offset of the variable's 4-byte cell
    int reg = 0;        // kRegister: which (RegisterName's index)
};

class Expression {
public:
    // Reads `text`. With `condition`, it must be one comparison; without, a
    // comparison is allowed too (it gives 1 or 0). False with `error`
    // saying what is wrong.
    bool parse(std::string_view text, bool condition, std::string& error);

    bool is_comparison() const { return comparison_; }
    // The expression is a single name (a watch of a variable, a hover).
    bool is_name() const { return code_.size() == 1 && code_[0].op == Op::kName; }
    const std::string& text() const { return text_; }

    // Binds every name: `resolve` says what `name` (as written) stands for,
    // or false with an error.
    bool bind(const std::function<bool(const std::string& name, Operand& operand, std::string& error)>& resolve,
              std::string& error);
    // The operand a single bound name stands for (is_name()).
    const Operand& name_operand() const { return code_[0].operand; }

    // Computes the bound expression; `load` gives an operand's value.
    bool evaluate(const std::function<bool(const Operand& operand, int32_t& value)>& load, int32_t& value,
                  std::string& error) const;

private:
    enum class Op { kName, kNumber, kNegate, kAdd, kSub, kMul, kDiv, kMod, kEq, kNe, kLt, kGt, kLe, kGe };
    struct Step {
        Op op = Op::kNumber;
        std::string name; // kName: as written
        Operand operand;  // kName once bound; kNumber: the number
    };
    friend class ExpressionReader;

    std::string text_;
    std::vector<Step> code_;
    bool comparison_ = false;
    bool bound_ = false;
};

// The registers by the names a debugger shows (EAX ... FLAGS); an Operand's
// `reg` is the index here.
extern const char* const kRegisterNames[10];

} // namespace tavodap
