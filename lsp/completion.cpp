// Completion: the keywords and statements that may stand at the cursor and
// the names visible there (the procedure's locals before the globals), the
// statement forms as snippets.
//
// Where the cursor stands is read from the compiler's tokens before it: a
// light walk that only follows the nesting of BEGIN, REPEAT and
// procedures; the token just before the cursor then says what may follow.
#include "features.h"
#include "keyword_help.h"

#include <algorithm>
#include <set>

namespace tavo::lsp {

namespace {

// What may stand at the cursor.
enum class Place {
    Nothing,      // a new name, a comment, a string, after the program's end
    ProgramStart, // PROGRAM
    Declarations, // VAR, CONST, PROCEDURE, BEGIN
    TypeName,     // after "name:" in a VAR section
    ConstantExpr, // constants only
    Statement,    // a statement: keywords, variables, procedures
    Expression,   // variables, constants, TRUE, FALSE, WHEREX, WHEREY
    Variable,     // variables only
    AfterOperand, // THEN, DO, TO, DOWNTO where the statement needs them
};

struct Context {
    Place place = Place::Nothing;
    bool global = true; // not inside a procedure's declarations
    char block = 0;     // the innermost open block: 'B' BEGIN, 'R' REPEAT
    bool else_possible = false;
    std::vector<std::string> continuations;
};

const std::set<std::string> STATEMENT_KEYWORDS = {"IF",     "WHILE",  "REPEAT", "FOR", "WRITE", "WRITELN", "READLN",
                                                  "CLRSCR", "GOTOXY", "ADD",    "SUB", "INC",   "DEC",     "BEGIN"};
const std::set<std::string> STATEMENT_STARTS = {"BEGIN", "THEN", "ELSE", "DO", "REPEAT", ";"};
const std::set<std::string> EXPRESSION_STARTS = {"=", "+=", "-=", "*=", "/=",     "%=", "+",     "-",
                                                 "*", "/",  "%",  "(",  ",",      "==", "!=",    "<",
                                                 ">", "<=", ">=", "TO", "DOWNTO", "IF", "WHILE", "UNTIL"};
const std::set<std::string> VALUE_KEYWORDS = {"TRUE", "FALSE", "WHEREX", "WHEREY"};
const std::set<std::string> CONSTANT_OPERATORS = {"=", "+", "-", "*", "/", "%", "("};

// What the tokens before a place leave open: blocks, a procedure, a
// declaration section.
struct Nesting {
    long depth = 0;
    bool in_procedure = false;
    bool program_ended = false;
    bool after_end = false; // the token before was END
    std::string section;
    std::vector<char> blocks; // 'B' BEGIN, 'R' REPEAT, innermost last

    void step(const std::string& w)
    {
        const bool was_end = after_end;
        after_end = w == "END";
        if (depth == 0) {
            if (w == "PROCEDURE") {
                in_procedure = true;
                section.clear();
            } else if (w == "VAR" || w == "CONST") {
                section = w;
            } else if (w == "BEGIN") {
                depth = 1;
                blocks.assign(1, 'B');
                section.clear();
            } else if (w == "." && was_end) {
                program_ended = true;
            }
            return;
        }
        if (w == "BEGIN") {
            ++depth;
            blocks.push_back('B');
        } else if (w == "REPEAT") {
            blocks.push_back('R');
        } else if (w == "UNTIL" && !blocks.empty() && blocks.back() == 'R') {
            blocks.pop_back();
        } else if (w == "END") {
            while (!blocks.empty() && blocks.back() == 'R')
                blocks.pop_back(); // a REPEAT left open ends with its block
            if (!blocks.empty())
                blocks.pop_back();
            if (--depth == 0)
                in_procedure = false;
        }
    }
};

} // namespace

// The nesting at every EVERY-th token, so that a request replays at most
// EVERY tokens whatever line it is on.
struct CompletionIndex {
    static constexpr std::size_t EVERY = 256;
    std::vector<Nesting> checkpoints; // [k]: before token k * EVERY
};

namespace {

std::shared_ptr<const CompletionIndex> index_of(const Analysis& analysis, const Text& text)
{
    std::shared_ptr<const CompletionIndex>& cached = analysis.completion_index();
    if (cached)
        return cached;
    auto index = std::make_shared<CompletionIndex>();
    ColumnCursor cursor(text, Encoding::Utf32);
    Nesting nesting;
    const std::vector<tavo::Token>& tokens = analysis.tokens();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i % CompletionIndex::EVERY == 0)
            index->checkpoints.push_back(nesting);
        nesting.step(upper_text_of(tokens[i], text, cursor));
    }
    cached = index;
    return cached;
}

class Walk {
public:
    Walk(const Request& request, std::size_t count) : request_(request), count_(count)
    {
        std::shared_ptr<const CompletionIndex> index = index_of(request.analysis(), request.text());
        if (!index->checkpoints.empty()) {
            const std::size_t k = std::min(count / CompletionIndex::EVERY, index->checkpoints.size() - 1);
            nesting_ = index->checkpoints[k];
            first_ = k * CompletionIndex::EVERY;
        }
        first_ = std::min(first_, count);
        words_from(first_);
        for (std::size_t i = first_; i < count; ++i)
            nesting_.step(word(i));
    }

    Context context() const;

private:
    // The token's text in capitals; tokens before the ones read so far are
    // read on demand (the walks back over a statement or a block).
    const std::string& word(std::size_t i) const
    {
        if (i < first_)
            words_from(i >= CompletionIndex::EVERY ? i - CompletionIndex::EVERY : 0);
        return words_[i - first_];
    }
    void words_from(std::size_t from) const
    {
        ColumnCursor cursor(request_.text(), Encoding::Utf32);
        std::vector<std::string> read;
        const std::size_t until = words_.empty() ? count_ : first_;
        for (std::size_t i = from; i < until; ++i)
            read.push_back(upper_text_of(request_.analysis().tokens()[i], request_.text(), cursor));
        words_.insert(words_.begin(), read.begin(), read.end());
        first_ = from;
    }
    std::size_t statement_head(std::size_t last) const;
    bool else_possible(std::size_t last) const;

    const Request& request_;
    std::size_t count_;
    Nesting nesting_;                        // after the tokens before the cursor
    mutable std::size_t first_ = 0;          // the first token of words_
    mutable std::vector<std::string> words_; // tokens first_ to the cursor, in capitals
};

// The first token of the statement that holds token `last`: after the
// nearest BEGIN, REPEAT, THEN, ELSE, DO or ';' outside parentheses.
std::size_t Walk::statement_head(std::size_t last) const
{
    long parentheses = 0;
    for (std::size_t i = last + 1; i-- > 0;) {
        const std::string& w = word(i);
        if (w == ")")
            ++parentheses;
        else if (w == "(" && parentheses > 0)
            --parentheses;
        else if (parentheses == 0 && STATEMENT_STARTS.count(w) != 0)
            return i + 1;
    }
    return 0;
}

// After "IF c THEN s;" an ELSE may follow: going back from the ';' over the
// statement (and over whole BEGIN ... END blocks) a THEN comes before any
// other statement's end.
bool Walk::else_possible(std::size_t last) const
{
    long blocks = 0;
    for (std::size_t i = last; i-- > 0;) {
        const std::string& w = word(i);
        if (w == "END")
            ++blocks;
        else if (w == "BEGIN" && blocks > 0)
            --blocks;
        else if (blocks > 0)
            continue;
        else if (w == "THEN")
            return true;
        else if (w == ";" || w == "ELSE" || w == "BEGIN" || w == "REPEAT" || w == "DO")
            return false;
    }
    return false;
}

Context Walk::context() const
{
    Context context;
    if (count_ == 0) {
        context.place = Place::ProgramStart;
        return context;
    }
    const long depth = nesting_.depth;
    const bool in_procedure = nesting_.in_procedure, program_ended = nesting_.program_ended;
    const std::string& section = nesting_.section;
    const std::vector<char>& blocks = nesting_.blocks;
    std::size_t last = count_ - 1;
    const std::string previous = word(last);
    context.global = !in_procedure;
    const tavo::Token& token = request_.analysis().tokens()[last];
    bool operand = token.cls == tavo::TokenClass::Name || token.cls == tavo::TokenClass::Number || previous == ")" ||
                   VALUE_KEYWORDS.count(previous) != 0;

    if (program_ended || previous == "END" || previous == "PROGRAM" || previous == "PROCEDURE") {
        context.place = Place::Nothing;
    } else if (depth == 0) {
        if (section == "VAR" && previous == ":")
            context.place = Place::TypeName;
        else if (section == "CONST" && CONSTANT_OPERATORS.count(previous) != 0)
            context.place = Place::ConstantExpr;
        else if (previous == ";" || (section == "CONST" && operand))
            context.place = Place::Declarations;
    } else if (STATEMENT_STARTS.count(previous) != 0) {
        context.place = Place::Statement;
        context.block = blocks.empty() ? 0 : blocks.back();
        context.else_possible = previous == ";" && else_possible(last);
    } else {
        std::size_t head = statement_head(last);
        const std::string first = word(std::min(head, last));
        if (previous == "FOR" || (previous == "(" && (first == "READLN" || first == "INC" || first == "DEC" ||
                                                      ((first == "ADD" || first == "SUB") && head + 1 == last))))
            context.place = Place::Variable;
        else if (previous == "," && (first == "ADD" || first == "SUB"))
            context.place = Place::ConstantExpr;
        else if (EXPRESSION_STARTS.count(previous) != 0)
            context.place = Place::Expression;
        else if (operand) {
            context.place = Place::AfterOperand;
            auto seen = [&](const char* w) {
                for (std::size_t i = head; i <= last; ++i)
                    if (word(i) == w)
                        return true;
                return false;
            };
            if (first == "IF" && !seen("THEN"))
                context.continuations = {"THEN"};
            else if (first == "WHILE")
                context.continuations = {"DO"};
            else if (first == "FOR" && (seen("TO") || seen("DOWNTO")))
                context.continuations = {"DO"};
            else if (first == "FOR" && seen("="))
                context.continuations = {"TO", "DOWNTO"};
        }
    }
    return context;
}

// The protocol's completion item kinds and formats.
constexpr int ITEM_FUNCTION = 3;
constexpr int ITEM_VARIABLE = 6;
constexpr int ITEM_KEYWORD = 14;
constexpr int ITEM_SNIPPET = 15;
constexpr int ITEM_CONSTANT = 21;
constexpr int FORMAT_SNIPPET = 2;

class Items {
public:
    explicit Items(const Request& request) : request_(request) {}

    void keyword(const std::string& word, bool as_snippet)
    {
        const KeywordHelp* help = find_keyword(word);
        json item = {{"label", word}, {"kind", ITEM_KEYWORD}, {"sortText", "3" + word}};
        if (help != nullptr) {
            item["detail"] = help->form;
            item["documentation"] = request_.client.markdown_completion
                                        ? json{{"kind", "markdown"}, {"value", help->summary}}
                                        : json(plain_text(help->summary));
            std::string snippet = snippet_of(*help);
            if (as_snippet && request_.client.snippets && !snippet.empty()) {
                item["kind"] = ITEM_SNIPPET;
                item["insertText"] = snippet;
                item["insertTextFormat"] = FORMAT_SNIPPET;
            }
        }
        items_.push_back(item);
    }

    // The names visible at `at` of the kinds asked for, locals first.
    void names(tavo::Position at, bool variables, bool constants, bool procedures)
    {
        const Analysis& analysis = request_.analysis();
        const ProcedureSpan* span = analysis.procedure_at(at);
        std::string scope = span != nullptr ? analysis.symbols()[span->symbol].name : "";
        const std::vector<tavo::Symbol>& symbols = analysis.symbols();
        auto visible = [&](std::size_t s) { return before(analysis.visible_from(s), at); };
        std::vector<const tavo::Symbol*> locals;
        for (std::size_t s = 0; s < symbols.size(); ++s)
            if (!symbols[s].scope.empty() && !scope.empty() && same_name(symbols[s].scope, scope) && visible(s))
                locals.push_back(&symbols[s]);
        auto wanted = [&](const tavo::Symbol& symbol) {
            return (symbol.kind == tavo::SymbolKind::Variable && variables) ||
                   (symbol.kind == tavo::SymbolKind::Constant && constants) ||
                   (symbol.kind == tavo::SymbolKind::Procedure && procedures);
        };
        for (const tavo::Symbol* symbol : locals)
            if (wanted(*symbol))
                items_.push_back(name_item(*symbol, true));
        for (std::size_t s = 0; s < symbols.size(); ++s)
            if (symbols[s].scope.empty() && visible(s) && !hidden(symbols[s], locals) && wanted(symbols[s]))
                items_.push_back(name_item(symbols[s], false));
    }

    json list() const { return {{"isIncomplete", false}, {"items", items_}}; }

private:
    static bool hidden(const tavo::Symbol& global, const std::vector<const tavo::Symbol*>& locals)
    {
        return std::any_of(locals.begin(), locals.end(),
                           [&](const tavo::Symbol* local) { return same_name(local->name, global.name); });
    }

    static json name_item(const tavo::Symbol& symbol, bool local)
    {
        std::string owner = local ? "of " + symbol.scope : "global";
        json item = {{"label", symbol.name}, {"sortText", (local ? "1" : "2") + symbol.name}};
        switch (symbol.kind) {
        case tavo::SymbolKind::Variable:
            item["kind"] = ITEM_VARIABLE;
            item["detail"] = "variable, " + owner;
            break;
        case tavo::SymbolKind::Constant:
            item["kind"] = ITEM_CONSTANT;
            item["detail"] = "constant " + std::to_string(symbol.value) + ", " + owner;
            break;
        case tavo::SymbolKind::Procedure:
            item["kind"] = ITEM_FUNCTION;
            item["detail"] = "procedure";
            break;
        }
        return item;
    }

    const Request& request_;
    json items_ = json::array();
};

// Whether `at` lies in a comment or inside a string literal: after the
// last token before it an unclosed '{', or within a string token.
bool in_comment_or_string(const Request& request, std::size_t tokens_before, tavo::Position at)
{
    const Analysis& analysis = request.analysis();
    const Text& text = request.text();
    std::size_t from = 0;
    if (tokens_before > 0) {
        const tavo::Token& last = analysis.tokens()[tokens_before - 1];
        if (last.cls == tavo::TokenClass::String && last.start.line == at.line && last.start.column < at.column &&
            at.column < last.start.column + last.length)
            return true;
        from = text.offset_of_column(last.start.line, last.start.column + last.length);
    }
    std::size_t to = text.offset_of_column(at.line, at.column);
    std::string_view between = std::string_view(text.content()).substr(from, to > from ? to - from : 0);
    std::size_t open = between.rfind('{');
    return open != std::string_view::npos && between.find('}', open) == std::string_view::npos;
}

} // namespace

json completion(const Request& request)
{
    const Analysis& analysis = request.analysis();
    tavo::Position at = request.position();
    // The word being typed is not part of what says where the cursor stands.
    std::size_t before_cursor = analysis.first_token_from(at);
    std::size_t typed = analysis.word_at(at);
    if (typed < analysis.tokens().size())
        before_cursor = typed;
    Items items(request);
    if (in_comment_or_string(request, before_cursor, at))
        return items.list();

    Context context = Walk(request, before_cursor).context();
    // A compilation stopped early has no tokens near the cursor: offer
    // what a statement may hold.
    if (analysis.compilation().aborted && before_cursor == analysis.tokens().size()) {
        context = Context();
        context.place = Place::Statement;
    }
    switch (context.place) {
    case Place::Nothing: break;
    case Place::ProgramStart: items.keyword("PROGRAM", true); break;
    case Place::Declarations:
        for (const char* word : {"VAR", "CONST", "PROCEDURE"})
            if (context.global || std::string(word) != "PROCEDURE")
                items.keyword(word, true);
        items.keyword("BEGIN", false);
        break;
    case Place::TypeName:
        for (const char* word : {"INTEGER", "LONGINT", "SHORTINT", "WORD", "BYTE"})
            items.keyword(word, false);
        break;
    case Place::ConstantExpr: items.names(at, false, true, false); break;
    case Place::Statement:
        items.names(at, true, false, true);
        for (const std::string& word : STATEMENT_KEYWORDS)
            items.keyword(word, true);
        if (context.block == 'B')
            items.keyword("END", false);
        if (context.block == 'R')
            items.keyword("UNTIL", true);
        if (context.else_possible)
            items.keyword("ELSE", true);
        break;
    case Place::Expression:
        items.names(at, true, true, false);
        for (const std::string& word : VALUE_KEYWORDS)
            items.keyword(word, false);
        break;
    case Place::Variable: items.names(at, true, false, false); break;
    case Place::AfterOperand:
        for (const std::string& word : context.continuations)
            items.keyword(word, false);
        break;
    }
    return items.list();
}

} // namespace tavo::lsp
