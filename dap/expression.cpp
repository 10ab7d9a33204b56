/*
 * Turns expression text into postfix steps and computes them on a small stack. ExpressionReader
 * splits the text into tokens and appends steps straight to the Expression it was given, its
 * methods sharing one token of lookahead. The calls go in order: parse() builds the steps, bind()
 * fills in what each name stands for, and evaluate() may then run any number of times; it refuses
 * an expression that is not bound or has no steps. Failures come back as false with a message in
 * `error`.
 */
#include "expression.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace tavodap {

// The position is the number an Operand's `reg` holds, so reordering the names changes what
// existing numbers mean.
const char* const kRegisterNames[10] = {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP", "IP", "FLAGS"};

namespace {

constexpr std::size_t kMaxText = 100000;   // characters of an expression a client may send
constexpr int kMaxNesting = 1000;          // parentheses, as in the language
constexpr std::size_t kMaxNameLength = 64; // also the most digits of a number

// The keywords of the language, which are no names; four of them are values.
const char* const kKeywords[] = {"PROGRAM", "CONST",    "VAR",    "PROCEDURE", "BEGIN",  "END",    "LONGINT",
                                 "INTEGER", "SHORTINT", "WORD",   "BYTE",      "IF",     "THEN",   "ELSE",
                                 "REPEAT",  "UNTIL",    "WHILE",  "DO",        "FOR",    "TO",     "DOWNTO",
                                 "WRITE",   "WRITELN",  "READLN", "CLRSCR",    "GOTOXY", "WHEREX", "WHEREY",
                                 "TRUE",    "FALSE",    "ADD",    "SUB",       "INC",    "DEC"};

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `text` is as typed, `value` is set for kNumber only, and a kBad token has its message recorded
// already.
struct Token {
    enum class Kind { kEnd, kNumber, kName, kOperator, kBad };
    Kind kind = Kind::kEnd;
    std::string text;
    int32_t value = 0;
};

} // namespace

// Recursive descent over the text, writing postfix steps as it recognises
// them, as the compiler writes stack code.
class ExpressionReader {
public:
    ExpressionReader(std::string_view text, Expression& out, std::string& error) : text_(text), out_(out), error_(error)
    {
    }

    bool read(bool condition)
    {
        // Each grammar method expects token_ on its first token and, on success, leaves it on the
        // first one after its part.
        next();
        if (token_.kind == Token::Kind::kEnd)
            return fail("the expression is empty");
        if (!expression())
            return false;
        // Comparisons are recognised only here, not inside parentheses: (a == b) fails with "')'
        // is missing". The operator is pushed after both sides, so i == 5 becomes i, 5, kEq.
        if (is_comparison(token_.text) && token_.kind == Token::Kind::kOperator) {
            const Expression::Op op = comparison_op(token_.text);
            next();
            if (!expression())
                return false;
            out_.code_.push_back({op, "", {}});
            out_.comparison_ = true;
            if (token_.kind == Token::Kind::kOperator && is_comparison(token_.text))
                return fail("a condition is exactly one comparison: '" + token_.text + "' makes a second one");
        }
        if (token_.kind != Token::Kind::kEnd)
            return fail(
                "unexpected '" + token_.text + "' after the expression" +
                (token_.kind == Token::Kind::kName ? " (TAVO has no AND, OR or NOT: one comparison only)" : ""));
        if (condition && !out_.comparison_)
            return fail("a condition is one comparison, such as i == 5");
        return true;
    }

private:
    bool fail(const std::string& message)
    {
        // The first message wins: for `i = 5` the hint about = stays, though read() then also
        // complains about an unexpected token.
        if (error_.empty())
            error_ = message;
        return false;
    }

    static bool is_comparison(const std::string& op)
    {
        return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
    }
    static Expression::Op comparison_op(const std::string& op)
    {
        if (op == "==")
            return Expression::Op::kEq;
        if (op == "!=")
            return Expression::Op::kNe;
        if (op == "<")
            return Expression::Op::kLt;
        if (op == ">")
            return Expression::Op::kGt;
        return op == "<=" ? Expression::Op::kLe : Expression::Op::kGe;
    }

    bool expression()
    {
        if (!term())
            return false;
        // The loop groups operators of this level to the left: 10 - 4 - 3 becomes 10, 4, kSub, 3,
        // kSub, which gives 3. The operator is saved before next() replaces the token.
        while (token_.kind == Token::Kind::kOperator && (token_.text == "+" || token_.text == "-")) {
            const Expression::Op op = token_.text == "+" ? Expression::Op::kAdd : Expression::Op::kSub;
            next();
            if (!term())
                return false;
            out_.code_.push_back({op, "", {}});
        }
        return true;
    }

    bool term()
    {
        if (!factor())
            return false;
        // Products are complete before expression() sees the next + or -, which gives them
        // precedence: 2 + 3 * 4 becomes 2, 3, 4, kMul, kAdd.
        while (token_.kind == Token::Kind::kOperator &&
               (token_.text == "*" || token_.text == "/" || token_.text == "%")) {
            const Expression::Op op = token_.text == "*"   ? Expression::Op::kMul
                                      : token_.text == "/" ? Expression::Op::kDiv
                                                           : Expression::Op::kMod;
            next();
            if (!factor())
                return false;
            out_.code_.push_back({op, "", {}});
        }
        return true;
    }

    // A sign binds tighter than any operator: -a * b is (-a) * b.
    bool factor()
    {
        // The recursion takes a run of signs, so - -5 is negated twice; a plus leaves no step.
        if (token_.kind == Token::Kind::kOperator && (token_.text == "+" || token_.text == "-")) {
            const bool negate = token_.text == "-";
            next();
            if (!factor())
                return false;
            if (negate)
                out_.code_.push_back({Expression::Op::kNegate, "", {}});
            return true;
        }
        switch (token_.kind) {
        case Token::Kind::kNumber: {
            Operand number;
            number.number = token_.value;
            out_.code_.push_back({Expression::Op::kNumber, "", number});
            next();
            return true;
        }
        case Token::Kind::kName: return name();
        case Token::Kind::kOperator:
            if (token_.text == "(") {
                // Counts the parentheses open at the moment; the decrement after ')' keeps groups
                // side by side from adding up.
                if (++nesting_ > kMaxNesting)
                    return fail("parentheses nest at most " + std::to_string(kMaxNesting) + " deep");
                next();
                if (!expression())
                    return false;
                if (token_.kind != Token::Kind::kOperator || token_.text != ")")
                    return fail("')' is missing");
                --nesting_;
                next();
                return true;
            }
            return fail("a value is missing before '" + token_.text + "'");
        case Token::Kind::kEnd: return fail("a value is missing at the end");
        case Token::Kind::kBad: return false;
        }
        return false;
    }

    bool name()
    {
        const std::string word = upper(token_.text);
        Operand value;
        // TRUE and FALSE become numbers at once, so bind() never resolves them and is_name() is
        // false for them.
        if (word == "TRUE" || word == "FALSE") {
            value.number = word == "TRUE" ? 1 : 0;
            out_.code_.push_back({Expression::Op::kNumber, "", value});
        } else if (std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords) &&
                   word != "WHEREX" && word != "WHEREY") {
            return fail(token_.text + " is a keyword, not a value");
        } else {
            // WHEREX and WHEREY get here too, though they are keywords; bind() gives them their
            // meaning. A dotted name was compared with the keywords as a whole, so its parts are
            // not checked one by one.
            out_.code_.push_back({Expression::Op::kName, token_.text, {}});
        }
        next();
        return true;
    }

    void next()
    {
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
            ++at_;
        token_ = Token{};
        if (at_ >= text_.size())
            return;
        const char c = text_[at_];
        if (is_digit(c))
            return number();
        if (is_letter(c))
            return word();
        // The first match wins, so the two-character operators stand before the one-character
        // ones; otherwise <= would be read as <. Three of them are recognised only to explain what
        // to write instead.
        static const char* const kOperators[] = {"==", "!=", "<=", ">=", "<>", ":=", "+", "-",
                                                 "*",  "/",  "%",  "(",  ")",  "<",  ">", "="};
        for (const char* op : kOperators) {
            const std::string_view o(op);
            if (text_.substr(at_, o.size()) != o)
                continue;
            at_ += o.size();
            token_.kind = Token::Kind::kOperator;
            token_.text = op;
            if (o == "=")
                bad("= assigns; a comparison for equality is written ==");
            else if (o == "<>")
                bad("<> is not TAVO: not equal is written !=");
            else if (o == ":=")
                bad(":= is not TAVO: a value is compared with ==");
            return;
        }
        bad(std::string("'") + c + "' is not part of an expression");
    }

    void bad(const std::string& message)
    {
        token_.kind = Token::Kind::kBad;
        fail(message);
    }

    void number()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && is_digit(text_[at_]))
            ++at_;
        token_.text = std::string(text_.substr(start, at_ - start));
        if (token_.text.size() > kMaxNameLength)
            return bad("a number has at most 64 digits");
        // For 000 the search finds no other digit and gives npos; min() turns that into the text's
        // length, so `digits` is empty and the value 0.
        const std::size_t first = std::min(token_.text.find_first_not_of('0'), token_.text.size());
        const std::string digits = token_.text.substr(first);
        // Strings of ten digits compare in numeric order, and checking before the conversion makes
        // the cast fit. The sign is not part of the number, so -2147483648 has to be written as
        // -2147483647 - 1.
        if (digits.size() > 10 || (digits.size() == 10 && digits > "2147483647"))
            return bad("the number " + token_.text + " is too large (at most 2147483647)");
        token_.kind = Token::Kind::kNumber;
        token_.value = digits.empty() ? 0 : static_cast<int32_t>(std::stoll(digits));
    }

    // A name, or PROC.name for a procedure's local.
    void word()
    {
        const std::size_t start = at_;
        auto part = [&]() {
            const std::size_t from = at_;
            while (at_ < text_.size() && (is_letter(text_[at_]) || is_digit(text_[at_])))
                ++at_;
            return at_ - from <= kMaxNameLength;
        };
        bool fits = part();
        // The dot belongs to the name only if a letter follows, and only once: in a.b.c the second
        // dot is rejected by next().
        if (at_ + 1 < text_.size() && text_[at_] == '.' && is_letter(text_[at_ + 1])) {
            ++at_;
            // part() stands first so that it moves at_ even when the first part was too long; each
            // part has its own limit.
            fits = part() && fits;
        }
        token_.text = std::string(text_.substr(start, at_ - start));
        if (!fits)
            return bad("a name has at most 64 characters");
        token_.kind = Token::Kind::kName;
    }

    // A view of the Expression's own text_, which parse() fills before it makes the reader.
    std::string_view text_;
    Expression& out_;
    std::string& error_;
    std::size_t at_ = 0;
    Token token_;
    int nesting_ = 0;
};

// Starts from an empty Expression, so an earlier binding is lost and bind() is needed again.
bool Expression::parse(std::string_view text, bool condition, std::string& error)
{
    *this = Expression{};
    error.clear();
    if (text.size() > kMaxText) {
        error = "an expression has at most " + std::to_string(kMaxText) + " characters";
        return false;
    }
    text_ = std::string(text);
    ExpressionReader reader(text_, *this, error);
    if (reader.read(condition))
        return true;
    // Steps read before the failure are dropped, so that evaluate() cannot compute half an
    // expression.
    code_.clear();
    return false;
}

bool Expression::bind(const std::function<bool(const std::string& name, Operand& operand, std::string& error)>& resolve,
                      std::string& error)
{
    for (Step& step : code_) {
        if (step.op != Op::kName)
            continue;
        // The cursor words are settled here and never reach `resolve`.
        const std::string word = upper(step.name);
        if (word == "WHEREX" || word == "WHEREY") {
            step.operand.kind = word == "WHEREX" ? Operand::Kind::kCursorColumn : Operand::Kind::kCursorRow;
            continue;
        }
        if (!resolve(step.name, step.operand, error))
            return false;
    }
    // Needed also for an expression without names, since evaluate() tests it.
    bound_ = true;
    return true;
}

bool Expression::evaluate(const std::function<bool(const Operand& operand, int32_t& value)>& load, int32_t& value,
                          std::string& error) const
{
    if (!bound_ || code_.empty()) {
        error = "the expression cannot be computed";
        return false;
    }
    // Unsigned, because wrapping is defined there: 2147483647 + 1 becomes -2147483648, where
    // signed overflow would be undefined. The reader puts two values before every binary step, so
    // the stack does not run empty and one value is left at the end. For i - 2 * 3 with i = 10 it
    // holds 10, 2, 3, then 10, 6, then 4.
    std::vector<uint32_t> stack;
    stack.reserve(code_.size());
    for (const Step& step : code_) {
        if (step.op == Op::kNumber || step.op == Op::kName) {
            int32_t v = step.operand.number;
            if (step.op == Op::kName && !load(step.operand, v)) {
                error = "the value of " + step.name + " cannot be read";
                return false;
            }
            stack.push_back(static_cast<uint32_t>(v));
            continue;
        }
        if (step.op == Op::kNegate) {
            stack.back() = 0u - stack.back();
            continue;
        }
        // The right operand was pushed last; the result then replaces the left one in place
        // through `r`.
        const uint32_t b = stack.back();
        stack.pop_back();
        const uint32_t a = stack.back();
        const auto sa = static_cast<int32_t>(a), sb = static_cast<int32_t>(b);
        uint32_t& r = stack.back();
        switch (step.op) {
        case Op::kAdd: r = a + b; break;
        case Op::kSub: r = a - b; break;
        case Op::kMul: r = a * b; break;
        case Op::kDiv:
        case Op::kMod:
            if (sb == 0) {
                error = "division by zero";
                return false;
            }
            // Covers % as well: the quotient does not fit there either, which leaves both
            // operators undefined in C++.
            if (sa == std::numeric_limits<int32_t>::min() && sb == -1) {
                error = "Divide overflow: -2147483648 / -1 does not fit in 32 bits";
                return false;
            }
            r = static_cast<uint32_t>(step.op == Op::kDiv ? sa / sb : sa % sb);
            break;
        // Comparisons use the signed copies: as unsigned values, -1 would be greater than 1.
        case Op::kEq: r = sa == sb; break;
        case Op::kNe: r = sa != sb; break;
        case Op::kLt: r = sa < sb; break;
        case Op::kGt: r = sa > sb; break;
        case Op::kLe: r = sa <= sb; break;
        case Op::kGe: r = sa >= sb; break;
        default: break;
        }
    }
    value = static_cast<int32_t>(stack.back());
    return true;
}

} // namespace tavodap
