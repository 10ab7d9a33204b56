/*
 * Evaluates a constant expression by recursive descent over a range of words. expression calls
 * term, term calls factor and factor calls operand, which returns to expression for parentheses;
 * this nesting gives the operators their precedence. All share the position at_, which moves past
 * each word taken. An empty optional means no value, and every level passes it up at once.
 */
#include "library/constant_value.h"

#include <limits>
#include <string>

namespace tavo {

namespace {

// expression = term { ("+" | "-") term }, term = factor { ("*" | "/" | "%") factor },
// factor = { "+" | "-" } operand, as the compiler reads them.
class Evaluation {
public:
    Evaluation(const std::vector<Word>& words, std::size_t first, std::size_t last, const ConstantOf& constants)
        : w_(words), at_(first), last_(last), constants_(constants)
    {
    }

    std::optional<std::int32_t> whole()
    {
        std::optional<std::int32_t> value = expression();
        // Words left over, as in "2 3", mean that the range is not one expression, so the value
        // found so far is discarded.
        return at_ == last_ ? value : std::nullopt;
    }

private:
    bool next_is(const char* text) const { return at_ < last_ && w_[at_].is(text); }

    // Keeps the low 32 bits: 2147483647 + 1 is 2147483648 in 64 bits and becomes -2147483648.
    // Callers compute in 64 bits first, because overflow in signed 32-bit arithmetic is undefined.
    static std::int32_t wrap(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

    std::optional<std::int32_t> expression()
    {
        std::optional<std::int32_t> value = term();
        while (value && (next_is("+") || next_is("-"))) {
            const bool plus = w_[at_++].is("+");
            std::optional<std::int32_t> right = term();
            if (!right)
                return std::nullopt;
            value = wrap(plus ? std::int64_t{*value} + *right : std::int64_t{*value} - *right);
        }
        return value;
    }

    std::optional<std::int32_t> term()
    {
        std::optional<std::int32_t> value = factor();
        // Looping here groups from the left: 7 / 2 * 2 is 3 * 2, which is 6.
        while (value && (next_is("*") || next_is("/") || next_is("%"))) {
            const Word& op = w_[at_++];
            std::optional<std::int32_t> right = factor();
            if (!right)
                return std::nullopt;
            if (op.is("*")) {
                value = wrap(std::int64_t{*value} * *right);
                continue;
            }
            // Both cases are undefined in C++ for / and for %, so they must be caught before the
            // division.
            if (*right == 0 || (*value == std::numeric_limits<std::int32_t>::min() && *right == -1))
                return std::nullopt;
            value = op.is("/") ? *value / *right : *value % *right;
        }
        return value;
    }

    std::optional<std::int32_t> factor()
    {
        bool negate = false;
        while (next_is("+") || next_is("-"))
            negate = negate != w_[at_++].is("-");
        // Each minus flips the sign, so "- - 5" is 5.
        std::optional<std::int32_t> value = operand();
        if (value && negate)
            value = wrap(-std::int64_t{*value});
        return value;
    }

    std::optional<std::int32_t> operand()
    {
        if (at_ >= last_)
            return std::nullopt;
        const std::size_t i = at_++;
        const Word& w = w_[i];
        if (w.cls == TokenClass::Number) {
            const std::size_t digits = w.upper.find_first_not_of('0');
            if (digits == std::string::npos)
                return 0;
            // Leading zeros do not count towards the ten digits. The limit keeps stoll from
            // throwing, since 9999999999 still fits a long long.
            if (w.upper.size() - digits > 10)
                return std::nullopt;
            // The sign is applied later, in factor, so 2147483648 has no value even with a minus
            // before it.
            const long long v = std::stoll(w.upper.substr(digits));
            return v <= std::numeric_limits<std::int32_t>::max()
                       ? std::optional<std::int32_t>(static_cast<std::int32_t>(v))
                       : std::nullopt;
        }
        if (w.is("TRUE") || w.is("FALSE"))
            return w.is("TRUE") ? 1 : 0;
        // constants_ runs parallel to the words, so the name's own index finds its value. A name
        // beyond its end, or one with no constant, ends the evaluation.
        if (w.is_name())
            return i < constants_.size() ? constants_[i] : std::nullopt;
        if (w.is("(")) {
            std::optional<std::int32_t> value = expression();
            if (!next_is(")"))
                return std::nullopt;
            ++at_;
            return value;
        }
        return std::nullopt;
    }

    const std::vector<Word>& w_;
    std::size_t at_;
    std::size_t last_;
    const ConstantOf& constants_;
};

} // namespace

std::optional<std::int32_t> constant_value(const std::vector<Word>& words, std::size_t first, std::size_t last,
                                           const ConstantOf& constants)
{
    // The evaluation checks its position against last alone, so last must not exceed the number of
    // words.
    if (first >= last || last > words.size())
        return std::nullopt;
    return Evaluation(words, first, last, constants).whole();
}

} // namespace tavo
