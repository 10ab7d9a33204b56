// The language's expressions and conditions as tavo-dap reads them: the
// arithmetic of the runtime (a table of cases worked out from the
// language's rules), the names bound once, and the messages for what the
// language does not allow.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dap/expression.h"

namespace {

using tavodap::Expression;
using tavodap::Operand;

// Names for the tests: a few variables in cells (their values in `cells`)
// and a constant.
struct Scope {
    // The keys are cell addresses: 200h holds total (15), 204h holds p.k (-7).
    std::map<uint16_t, int32_t> cells = {{0x200, 15}, {0x204, -7}};

    bool resolve(const std::string& name, Operand& operand, std::string& error) const
    {
        if (name == "total" || name == "TOTAL" || name == "p.k") {
            operand.kind = Operand::Kind::kCell;
            operand.cell = name == "p.k" ? 0x204 : 0x200;
            return true;
        }
        if (name == "limit") {
            // The kind is not set here, so the constant works only because a fresh Operand is of
            // kind kNumber, which load() answers from `number`.
            operand.number = 5;
            return true;
        }
        error = "no variable or constant is named " + name;
        return false;
    }
    // The cursor is fixed at column 12, row 3. resolve() knows no WHEREX or WHEREY, so Expression
    // has to recognise these names itself.
    bool load(const Operand& operand, int32_t& value) const
    {
        switch (operand.kind) {
        case Operand::Kind::kNumber: value = operand.number; return true;
        // at() works on a const map and throws for an address that is not in it, where operator[]
        // would add a cell.
        case Operand::Kind::kCell: value = cells.at(operand.cell); return true;
        case Operand::Kind::kCursorColumn: value = 12; return true;
        case Operand::Kind::kCursorRow: value = 3; return true;
        default: return false;
        }
    }
};

// Runs parse, bind and evaluate on a new Expression. The && stops at the first step that fails, so
// `error` holds that step's message and `value` counts only when the result is true.
bool compute(const std::string& text, bool condition, int32_t& value, std::string& error)
{
    Scope scope;
    Expression e;
    return e.parse(text, condition, error) &&
           e.bind([&](const std::string& n, Operand& o, std::string& why) { return scope.resolve(n, o, why); },
                  error) &&
           e.evaluate([&](const Operand& o, int32_t& v) { return scope.load(o, v); }, value, error);
}

TEST(Expression, ComputesWithTheRuntimesArithmetic)
{
    // Results wrap at 32 bits: 65536 * 65536 is 2 to the 32nd, whose low 32 bits are 0. Division
    // truncates toward zero and the remainder takes the dividend's sign: -7 / 2 is -3 and -7 % 2
    // is -1, so -3 * 2 + -1 gives back -7. The smallest number is written as -2147483647 - 1
    // because 2147483648 does not fit an int.
    const std::pair<const char*, int32_t> cases[] = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 3 - 2", 5},
        {"100 / 10 / 5", 2},
        {"-2 * 3", -6},
        {"- - 4", 4},
        {"2 - -3", 5},
        {"+7", 7},
        {"2147483647 + 1", -2147483647 - 1},
        {"65536 * 65536", 0},
        {"-(-2147483647 - 1)", -2147483647 - 1},
        {"7 / 2", 3},
        {"-7 / 2", -3},
        {"7 / -2", -3},
        {"-7 % 2", -1},
        {"7 % -2", 1},
        {"(-7 / 2) * 2 + -7 % 2", -7},
        {"007", 7},
        {"TRUE + true + FALSE", 2},
        {"total * 2 + limit", 35},
        {"TOTAL + p.k", 8},
        {"WHEREX * 100 + wherey", 1203},
        {"000000000000000000000000000000000000000000000000000000"
         "2147483647",
         2147483647}, // 64 digits
    };
    for (const auto& [text, expected] : cases) {
        int32_t value = 0;
        std::string error;
        // ASSERT ends the test at the first text that fails to compute, since its value would mean
        // nothing.
        ASSERT_TRUE(compute(text, false, value, error)) << text << ": " << error;
        EXPECT_EQ(value, expected) << text;
    }
}

TEST(Expression, ConditionsAreOneComparison)
{
    // Both sides may be whole expressions: with total 15 and limit 5, the last case compares 0
    // with 0.
    const std::pair<const char*, int32_t> cases[] = {
        {"total == 15", 1}, {"total != 15", 0}, {"p.k < 0", 1}, {"p.k > 0", 0},
        {"total <= 15", 1}, {"total >= 16", 0}, {"-1 < 0", 1},  {"total - 15 == limit - 5", 1},
    };
    for (const auto& [text, expected] : cases) {
        // Starts at -1, which is neither truth value, so a result that was never stored cannot
        // pass as 0.
        int32_t value = -1;
        std::string error;
        ASSERT_TRUE(compute(text, true, value, error)) << text << ": " << error;
        EXPECT_EQ(value, expected) << text;
    }
}

TEST(Expression, SaysWhatIsWrong)
{
    // Each message is matched by a part of it, so the wording around that part may change. The
    // number with many leading zeros is worth only 1: its length is refused, not its value. The
    // smallest number divided by -1 would be 2147483648, one more than 32 bits can hold, and its
    // remainder is refused alike.
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"},
        {"1 +", "missing at the end"},
        {"(1 + 2", "')' is missing"},
        {"* 2", "missing before '*'"},
        {"2147483648", "too large"},
        {"00000000000000000000000000000000000000000000000000000000000000001", "at most 64 digits"},
        {"total = 15", "is written =="},
        {"total <> 15", "!="},
        {"total := 15", ":="},
        {"WRITELN", "keyword"},
        {"nothing", "no variable or constant is named nothing"},
        {"total / (limit - 5)", "division by zero"},
        {"total % 0", "division by zero"},
        {"(-2147483647 - 1) / -1", "Divide overflow"},
        {"(-2147483647 - 1) % -1", "Divide overflow"},
        {"1 < 2 < 3", "exactly one comparison"},
        {"total > 1 AND total < 20", "no AND, OR or NOT"},
        {"total & 1", "'&' is not part of an expression"},
    };
    for (const auto& [text, message] : cases) {
        int32_t value = 0;
        std::string error;
        // EXPECT lets the loop go on, so one run reports every text that goes wrong.
        EXPECT_FALSE(compute(text, false, value, error)) << text;
        EXPECT_NE(error.find(message), std::string::npos) << text << ": " << error;
    }
    std::string error;
    int32_t value = 0;
    // A bare value is a good expression but no condition, so this call passes true where the table
    // passes false.
    EXPECT_FALSE(compute("total", true, value, error));
    EXPECT_NE(error.find("one comparison, such as i == 5"), std::string::npos) << error;
    Expression deep;
    // Tries both sides of the nesting limit: 1001 is refused, 1000 accepted. The same object
    // parses both texts, so a failed parse must not spoil the next one.
    EXPECT_FALSE(deep.parse(std::string(1001, '(') + "1" + std::string(1001, ')'), false, error));
    EXPECT_NE(error.find("at most 1000 deep"), std::string::npos) << error;
    EXPECT_TRUE(deep.parse(std::string(1000, '(') + "1" + std::string(1000, ')'), false, error)) << error;
}

} // namespace
