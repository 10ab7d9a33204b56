#include "library/warnings.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "library/anchors.h"
#include "library/constant_value.h"
#include "library/source_text.h"
#include "library/statement_words.h"

namespace tavo {

namespace {

const std::vector<WarningKind> kKinds = {
    {"W1", "for-step", "FOR steps its variable before the body"},
    {"W2", "never-set", "A variable is read but never given a value"},
    {"W3", "unused", "A name is declared and never used"},
    {"W4", "self-assign", "A variable is assigned to itself"},
    {"W5", "constant-condition", "A condition compares two constants"},
    {"W6", "line-ends", "The file has LF line ends"},
};

constexpr std::size_t kNoSymbol = static_cast<std::size_t>(-1);

class Warnings {
public:
    Warnings(std::string_view source, const Compilation& c, const std::set<std::string>& off, bool all_uses)
        : text_(source), c_(c), off_(off), all_uses_(all_uses), words_(words_of(c, text_))
    {
        resolve();
    }

    std::vector<Message> all();

private:
    void resolve();
    bool on(std::size_t kind) const { return off_.count(kKinds[kind].name) == 0; }
    std::string spelled(std::size_t word) const
    {
        return std::string(text_.bytes().substr(words_[word].offset, words_[word].length));
    }
    void add(std::size_t kind, std::size_t first, std::size_t last, std::string text, std::string note = "",
             std::vector<Fix> fixes = {});
    bool statement_start(std::size_t i) const { return i == 0 || opens_statement(words_[i - 1]); }
    bool gives_value(std::size_t use) const;

    void for_steps();
    void never_set_and_unused();
    void self_assignments();
    void constant_conditions();
    void line_ends();

    SourceText text_;
    const Compilation& c_;
    const std::set<std::string>& off_;
    bool all_uses_;
    std::vector<Word> words_;
    std::vector<std::size_t> symbol_of_; // for each word, the symbol it names, or kNoSymbol
    ConstantOf constant_of_;
    std::vector<std::size_t> declared_at_; // for each symbol, the word of its declaration, or kNoSymbol
    std::vector<Message> found_;
};

void Warnings::resolve()
{
    symbol_of_.assign(words_.size(), kNoSymbol);
    constant_of_.assign(words_.size(), std::nullopt);
    declared_at_.assign(c_.symbols.size(), kNoSymbol);
    auto word_at = [&](Position p) {
        const std::size_t offset = text_.offset(p);
        const std::size_t i = word_from(words_, offset);
        return i < words_.size() && words_[i].offset == offset ? i : kNoSymbol;
    };
    for (std::size_t s = 0; s < c_.symbols.size(); ++s) {
        const Symbol& symbol = c_.symbols[s];
        if (std::size_t i = word_at(symbol.declared); i != kNoSymbol) {
            symbol_of_[i] = s;
            declared_at_[s] = i;
        }
        for (Position use : symbol.uses)
            if (std::size_t i = word_at(use); i != kNoSymbol) {
                symbol_of_[i] = s;
                if (symbol.kind == SymbolKind::Constant)
                    constant_of_[i] = symbol.value;
            }
    }
}

void Warnings::add(std::size_t kind, std::size_t first, std::size_t last, std::string text, std::string note,
                   std::vector<Fix> fixes)
{
    Message m;
    m.severity = Severity::Warning;
    m.code = kKinds[kind].code;
    m.warning = kKinds[kind].name;
    m.anchor = anchor_of(std::string(kKinds[kind].code) + " " + kKinds[kind].title);
    m.start = text_.position(words_[first].offset);
    m.end = text_.position(words_[last].end());
    m.text = std::move(text);
    m.note = std::move(note);
    m.fixes = std::move(fixes);
    found_.push_back(std::move(m));
}

// The body of a FOR sees the start value + 1 first and the limit + 1 last
// (DOWNTO: - 1): said for every FOR whose body uses its variable, with the
// values where both bounds are constant.
void Warnings::for_steps()
{
    for (std::size_t i = 0; i + 3 < words_.size(); ++i) {
        if (!words_[i].is("FOR") || !words_[i + 2].is("="))
            continue;
        const std::size_t variable = symbol_of_[i + 1];
        if (variable == kNoSymbol || c_.symbols[variable].kind != SymbolKind::Variable)
            continue;
        const std::size_t to = find_in_statement(words_, i + 3, "TO");
        const std::size_t downto = find_in_statement(words_, i + 3, "DOWNTO");
        const std::size_t turn = std::min(to, downto);
        const std::size_t head_end = turn < words_.size() ? find_in_statement(words_, turn + 1, "DO") : turn;
        if (head_end >= words_.size())
            continue;
        const std::size_t body_end = statement_end(words_, head_end + 1);
        bool seen = false, assigned = false;
        for (std::size_t k = head_end + 1; k < body_end; ++k)
            if (symbol_of_[k] == variable) {
                seen = true;
                assigned = assigned || gives_value(k);
            }
        if (!seen)
            continue;
        const bool up = turn == to;
        const std::string v = spelled(i + 1);
        const std::string rule = "TAVO's FOR steps " + v + " before every pass, the first one included";
        const std::string head = "FOR steps " + v + " before the body";
        const std::optional<std::int32_t> start = constant_value(words_, i + 3, turn, constant_of_);
        const std::optional<std::int32_t> limit = constant_value(words_, turn + 1, head_end, constant_of_);
        // Where the body sets the variable itself, only the rule can be said.
        if (!start || !limit || assigned) {
            add(0, i + 1, i + 1,
                head + ": the body sees " + v +
                    (up ? " = start + 1 up to limit + 1" : " = start - 1 down to limit - 1"),
                rule);
            continue;
        }
        const std::int64_t passes = up ? std::int64_t{*limit} - *start + 1 : std::int64_t{*start} - *limit + 1;
        if (passes <= 0)
            continue; // the body never runs
        const std::int64_t step = up ? 1 : -1;
        const std::int64_t first = *start + step, last = *limit + step;
        const std::string range = [&](std::int64_t a, std::int64_t b) {
            return std::to_string(a) + (up ? " to " : " down to ") + std::to_string(b);
        }(first, last);
        const bool endless =
            *limit == (up ? std::numeric_limits<std::int32_t>::max() : std::numeric_limits<std::int32_t>::min());
        const std::string sees =
            endless ? "the body runs forever, with " + v + " = " + std::to_string(first) + ", " +
                          std::to_string(first + step) + ", ... (" + v + " never passes " + std::to_string(*limit) + ")"
            : passes == 1 ? "the body runs once, with " + v + " = " + std::to_string(first)
                          : "the body runs " + std::to_string(passes) + " times, with " + v + " = " + range;
        std::string note = rule;
        std::vector<Fix> fixes;
        if (!endless) {
            const std::string wanted = std::to_string(*start) + (up ? " to " : " down to ") + std::to_string(*limit);
            note += ": for " + v + " = " + wanted + " in the body write FOR " + v + " = " +
                    std::to_string(*start - step) + (up ? " TO " : " DOWNTO ") + std::to_string(*limit - step);
            // Bounds written as plain numbers are changed in place.
            if (turn == i + 4 && head_end == turn + 2 && words_[i + 3].cls == TokenClass::Number &&
                words_[turn + 1].cls == TokenClass::Number) {
                Fix fix{"let the body see " + v + " = " + wanted, false, {}, false};
                for (const auto& [bound, value] : {std::pair{i + 3, *start}, std::pair{turn + 1, *limit}})
                    fix.edits.push_back({text_.position(words_[bound].offset), text_.position(words_[bound].end()),
                                         std::to_string(value - step)});
                fixes.push_back(std::move(fix));
            }
        }
        add(0, i + 1, i + 1, head + ": " + sees, note, fixes);
    }
}

// READLN(x), FOR x, INC(x), ADD(x, ...), and x at the start of an assignment
// give x a value; every other use reads it.
bool Warnings::gives_value(std::size_t use) const
{
    if (use > 0 && words_[use - 1].is("FOR"))
        return true;
    if (use > 1 && words_[use - 1].is("(") &&
        (words_[use - 2].is("READLN") || words_[use - 2].is("INC") || words_[use - 2].is("DEC") ||
         words_[use - 2].is("ADD") || words_[use - 2].is("SUB")))
        return true;
    if (!statement_start(use) || use + 1 >= words_.size())
        return false;
    const Word& op = words_[use + 1];
    return op.is("=") || op.is("+=") || op.is("-=") || op.is("*=") || op.is("/=") || op.is("%=");
}

void Warnings::never_set_and_unused()
{
    // After an error the compiler may not have read every use.
    if (!all_uses_ || c_.aborted || !c_.diagnostics.empty())
        return;
    std::vector<std::size_t> first_read(c_.symbols.size(), kNoSymbol);
    std::vector<bool> given(c_.symbols.size(), false), used(c_.symbols.size(), false);
    for (std::size_t k = 0; k < words_.size(); ++k) {
        const std::size_t s = symbol_of_[k];
        if (s == kNoSymbol || declared_at_[s] == k)
            continue;
        used[s] = true;
        if (gives_value(k))
            given[s] = true;
        else if (first_read[s] == kNoSymbol)
            first_read[s] = k;
    }
    for (std::size_t s = 0; s < c_.symbols.size(); ++s) {
        const Symbol& symbol = c_.symbols[s];
        const char* kind = symbol.kind == SymbolKind::Variable   ? "variable"
                           : symbol.kind == SymbolKind::Constant ? "constant"
                                                                 : "procedure";
        if (symbol.kind == SymbolKind::Variable && !given[s] && first_read[s] != kNoSymbol && on(1))
            add(1, first_read[s], first_read[s], "'" + symbol.name + "' is read but never given a value",
                "variables start at 0, so '" + symbol.name + "' is always 0 here");
        if (!used[s] && declared_at_[s] != kNoSymbol && on(2))
            add(2, declared_at_[s], declared_at_[s],
                std::string("the ") + kind + " '" + symbol.name + "' is declared but never " +
                    (symbol.kind == SymbolKind::Procedure ? "called" : "used"));
    }
}

void Warnings::self_assignments()
{
    for (std::size_t k = 0; k + 2 < words_.size(); ++k) {
        if (!words_[k].is_name() || !statement_start(k) || !words_[k + 1].is("=") || symbol_of_[k] == kNoSymbol ||
            symbol_of_[k + 2] != symbol_of_[k])
            continue;
        if (k + 3 < words_.size() && !words_[k + 3].is(";") && !closes_statement(words_[k + 3]))
            continue;
        add(3, k, k + 2, "'" + spelled(k) + "' is assigned to itself", "the statement changes nothing");
    }
}

void Warnings::constant_conditions()
{
    for (std::size_t i = 0; i < words_.size(); ++i) {
        const bool until = words_[i].is("UNTIL");
        if (!words_[i].is("IF") && !words_[i].is("WHILE") && !until)
            continue;
        const std::size_t end = find_in_statement(words_, i + 1, until ? ";" : words_[i].is("IF") ? "THEN" : "DO");
        std::size_t op = i + 1;
        long parentheses = 0;
        for (; op < end; ++op) {
            if (parentheses == 0 && is_comparison(words_[op]))
                break;
            parentheses += words_[op].is("(") ? 1 : words_[op].is(")") ? -1 : 0;
        }
        if (end >= words_.size() || op >= end)
            continue;
        const std::optional<std::int32_t> left = constant_value(words_, i + 1, op, constant_of_);
        const std::optional<std::int32_t> right = constant_value(words_, op + 1, end, constant_of_);
        if (!left || !right)
            continue;
        const Word& w = words_[op];
        const bool holds = w.is("==")   ? *left == *right
                           : w.is("!=") ? *left != *right
                           : w.is("<")  ? *left < *right
                           : w.is(">")  ? *left > *right
                           : w.is("<=") ? *left <= *right
                                        : *left >= *right;
        add(4, i + 1, end - 1, std::string("the condition is always ") + (holds ? "true" : "false"),
            "both sides are constant, so the condition never changes");
    }
}

void Warnings::line_ends()
{
    for (Message& m : line_end_warning(text_.bytes(), c_))
        found_.push_back(std::move(m));
}

std::vector<Message> Warnings::all()
{
    if (on(0))
        for_steps();
    never_set_and_unused();
    if (on(3))
        self_assignments();
    if (on(4))
        constant_conditions();
    if (on(5))
        line_ends();
    std::stable_sort(found_.begin(), found_.end(), [](const Message& a, const Message& b) {
        return a.start.line < b.start.line || (a.start.line == b.start.line && a.start.column < b.start.column);
    });
    return std::move(found_);
}

} // namespace

const std::vector<WarningKind>& warning_kinds() { return kKinds; }

const WarningKind* warning_named(std::string_view name)
{
    for (const WarningKind& k : kKinds)
        if (name == k.name)
            return &k;
    return nullptr;
}

std::vector<Message> line_end_warning(std::string_view source, const Compilation& compilation)
{
    if (!compilation.line_ends_converted)
        return {};
    const SourceText text(source);
    const std::string_view bytes = source;
    std::size_t lf = 0;
    while (lf < bytes.size() && !(bytes[lf] == '\n' && (lf == 0 || bytes[lf - 1] != '\r')))
        ++lf;
    const Position end = text.position(lf);
    const bool all = bytes.find("\r\n") == std::string_view::npos;
    Message m;
    m.severity = Severity::Warning;
    m.code = kKinds[5].code;
    m.warning = kKinds[5].name;
    m.anchor = anchor_of(std::string(kKinds[5].code) + " " + kKinds[5].title);
    m.start = {end.line, 1};
    m.end = end;
    m.text = all ? "the lines end with LF alone, and tavo reads only CR LF line ends: it would report every LF as "
                   "E103 (here each LF was taken as CR LF)"
                 : "this line ends with LF alone, and tavo reads only CR LF line ends: it would report such an LF as "
                   "E103 (here each one was taken as CR LF)";
    m.note = "convert the file with unix2dos (Debian package dos2unix) or let the editor write DOS line ends "
             "(Vim: ':set fileformat=dos'; VS Code: 'CRLF' in the status bar)";
    Fix fix;
    fix.title = "convert every line end to CR LF";
    fix.preferred = true;
    fix.line_ends_to_crlf = true;
    m.fixes.push_back(std::move(fix));
    return {m};
}

std::vector<Message> warnings_of(std::string_view source, const Compilation& compilation,
                                 const std::set<std::string>& off, bool all_uses)
{
    return Warnings(source, compilation, off, all_uses).all();
}

} // namespace tavo
