/*
 * Runs a compilation in memory and gathers its results in one Compilation. compile holds a lock
 * throughout, because it resets and redirects the process-wide cer and compiler tables.
 * compile_source lets the parser write straight into the result, while hooks, given a Recorder or
 * ReadTokens as their context, note diagnostics and tokens as they occur. Operators, symbols and
 * hints are worked out after the parser is destroyed, also when a compilation was aborted. A
 * separate scan then fills the token list, even for a refused name.
 */
#include "library/compiler.h"

#include <limits>
#include <map>
#include <mutex>
#include <utility>

#include "diagnostics/error.h"
#include "diagnostics/messages.h"
#include "driver/summary.h"
#include "library/hints.h"
#include "library/operator_places.h"
#include "parser/parser.h"

namespace tavo {

std::string Diagnostic::code() const { return (kind == DiagnosticKind::Fatal ? "F" : "E") + std::to_string(number); }

namespace {

// The compiler's tables and its diagnostic stream are process-wide.
std::mutex one_compilation_at_a_time;

// Carries no data: catching it is enough for compile_source to set aborted and status 1.
struct CompilationAborted {};

// Unwinding (rather than ending the process) destroys the parser, so that
// the generated text reaches its string as it would reach the file.
[[noreturn]] void unwind() { throw CompilationAborted{}; }

// Messages that concern the name last looked up rather than the current
// token (which may be another one: FOR 5 = ... looks up "5").
bool is_about_name(int number)
{
    // The report hook receives a number, not an id, so the ids go through the table. Enum and
    // table are expanded from the same list, which is why an id works as an index.
    return number == msg::table[msg::NOT_DEFINED].number || number == msg::table[msg::NOT_A_VARIABLE].number;
}

// The range tests rest on the order of the TokenType values: one added between PROGRAM and
// DEC_FUNC becomes a keyword, one between ADD and NOT an operator. Names, numbers and strings are
// tested first, so a range cannot claim them.
TokenClass class_of(TokenType token)
{
    if (token == IDENT)
        return TokenClass::Name;
    if (token == NUMBER)
        return TokenClass::Number;
    if (token == STRING)
        return TokenClass::String;
    if (token >= PROGRAM && token <= DEC_FUNC)
        return TokenClass::Keyword;
    if (token >= ADD && token <= NOT && token != STRING)
        return TokenClass::Operator;
    return TokenClass::Other;
}

// What the hooks of one compilation write to.
struct Recorder {
    std::string_view source;
    // Null until the parser exists; until then record_report has no column or token to give, just
    // the line it receives.
    const CTokenStream* toks = nullptr;
    Compilation* result = nullptr;
};

void record_report(void* context, bool fatal, int nr, long line, const char* text)
{
    Recorder& r = *static_cast<Recorder*>(context);
    Diagnostic d;
    d.kind = fatal ? DiagnosticKind::Fatal : DiagnosticKind::Error;
    d.number = nr;
    d.message = text;
    if (r.toks) {
        // report() issues a fatal message with line -1, so the scanner's current line is used
        // instead.
        d.line = fatal ? r.toks->GetLine() : line;
        d.column = r.toks->GetReportColumn();
        if (is_about_name(nr)) {
            d.token = r.toks->GetIdent();
        } else {
            const auto offset = static_cast<std::size_t>(r.toks->GetReportOffset());
            const auto length = static_cast<std::size_t>(r.toks->GetReportLength());
            // At the end of the source there is no token text. The test also stops a negative
            // offset, which the cast made huge, before substr could throw.
            if (offset < r.source.size())
                d.token = std::string(r.source.substr(offset, length));
        }
    } else {
        d.line = line;
    }
    r.result->diagnostics.push_back(std::move(d));
}

void record_token(void* context, TokenType token, long line, long column, long offset, long length)
{
    if (token == ENDOF)
        return;
    Recorder& r = *static_cast<Recorder*>(context);
    // A string literal cut off by its line end is reported after that line
    // end was counted (a column before the line's start): it stands on the
    // line before, and ends with it.
    if (column < 1 && offset >= 0 && static_cast<std::size_t>(offset) < r.source.size()) {
        const auto at = static_cast<std::size_t>(offset);
        // In the bytes A B CR LF " x y CR LF with offset 4, the search starts at 3 and finds the
        // LF, so line_start is 4 and the column 1; line_end is 7 and the length 3. With no line
        // end before the token, line_start is 0; with none after it, the min makes line_end the
        // source's size.
        const std::size_t start = r.source.find_last_of("\r\n", at == 0 ? 0 : at - 1);
        const std::size_t line_start = at == 0 || start == std::string_view::npos ? 0 : start + 1;
        const std::size_t line_end = std::min(r.source.find_first_of("\r\n", at), r.source.size());
        line -= 1;
        column = static_cast<long>(at - line_start) + 1;
        length = static_cast<long>(line_end - at);
    }
    r.result->tokens.push_back({class_of(token), {line, column}, length});
}

std::string label_of(const TDeclaration& d)
{
    const std::string n = std::to_string(d.number);
    switch (d.type) {
    case VARIABLE: return (d.local ? "_loclabel" : "_label") + n + "_";
    case PROC: return "_proc" + n + "_";
    default: return {};
    }
}

SymbolKind kind_of(SymbolType type)
{
    return type == CONSTANT ? SymbolKind::Constant : type == PROC ? SymbolKind::Procedure : SymbolKind::Variable;
}

// Declarations go first, so that every use can find its symbol. A use is matched by its local flag
// and number, not by its name, so a local and a global spelled alike stay apart. Uses without a
// match are dropped.
std::vector<Symbol> symbols_of(const TSourceNotes& notes)
{
    std::vector<Symbol> symbols;
    std::map<std::pair<bool, long>, std::size_t> by_label;
    for (const TDeclaration& d : notes.declarations) {
        Symbol s;
        s.name = d.name;
        s.kind = kind_of(d.type);
        s.value = d.value;
        // procedure is an index into the same declarations; a negative one leaves the scope empty.
        if (d.local && d.procedure >= 0)
            s.scope = notes.declarations[static_cast<std::size_t>(d.procedure)].name;
        s.declared = {d.place.line, d.place.column};
        s.label = label_of(d);
        by_label[{d.local, d.number}] = symbols.size();
        symbols.push_back(std::move(s));
    }
    for (const TNameUse& u : notes.uses) {
        const auto found = by_label.find({u.local, u.number});
        if (found != by_label.end())
            symbols[found->second].uses.push_back({u.place.line, u.place.column});
    }
    return symbols;
}

// The tokens as the parser reads them, each with the number of NAS lines
// written before it.
struct ReadTokens {
    const Compilation* result = nullptr;
    std::vector<ReadToken> tokens;
};

void record_read_token(void* context, TokenType token, long line, long column, long, long)
{
    ReadTokens& r = *static_cast<ReadTokens*>(context);
    // The parser fills this same line_map through KeepNotes, so its size tells how far the output
    // has come when the token is read.
    r.tokens.push_back({token, {line, column}, r.result->line_map.size()});
}

void compile_source(std::string_view source, const std::string& name, const Options& options, Compilation& result)
{
    const std::string tvs_name = name + ".TVS";
    const std::string nas_name = name + ".NAS";
    cer.OpenMemory(&result.err);
    // cer keeps this pointer, so tvs_name has to live until the parse and the summary are done.
    cer.SetSourceFile(tvs_name.c_str());
    cer.Note("Compiling ....");

    // These stand outside the try block so that whatever was noted before an abort is still there
    // for the steps after it.
    TSourceNotes notes;
    Recorder recorder{source, nullptr, &result};
    ReadTokens read{&result, {}};
    cer.SetReportHook(record_report, &recorder);
    try {
        CParser par(source, &result.nas, nas_name.c_str());
        // Points into par, which is destroyed at the end of the try block.
        recorder.toks = &par.Tokens();
        par.KeepNotes(&notes, &result.line_map);
        if (options.operator_places)
            par.Tokens().SetTokenHook(record_read_token, &read);
        par.Parse();
        // Skipped when the parse is aborted, so the console then has no counts and no verdict.
        result.status = write_summary() ? 0 : 1;
    } catch (const CompilationAborted&) {
        result.aborted = true;
        result.status = 1;
    }
    // Needs the complete NAS text, so it waits until the parser's destructor has run.
    if (options.operator_places)
        result.operators = operator_places(result.nas, read.tokens);
    result.symbols = symbols_of(notes);
    for (Diagnostic& d : result.diagnostics)
        d.hint = hint_for(d, source);
}

// The parser stops reading where a broken program ends it; editors want
// every token, so the source is scanned once more on its own, with the
// scanner's messages going nowhere.
void scan_tokens(std::string_view source, Compilation& result)
{
    std::string ignored;
    cer.Reset();
    cer.SetConsole(&ignored);
    // With the usual limit, a source with many scanner errors would end this scan before its last
    // token.
    cer.SetMaxErrors(std::numeric_limits<int>::max());
    Recorder recorder{source, nullptr, &result};
    CTokenStream toks;
    toks.OpenMemory(source.data(), source.size());
    toks.SetTokenHook(record_token, &recorder);
    // The loop body is empty because record_token stores each token from within GetNextToken.
    while (toks.GetNextToken() != ENDOF) {
    }
}

} // namespace

std::string with_crlf_line_ends(std::string_view source)
{
    std::string text;
    text.reserve(source.size() + source.size() / 16);
    for (std::size_t i = 0; i < source.size(); ++i) {
        // An LF at the very start counts as lone. "a", LF, "b", CR, LF grows from 5 bytes to 6:
        // the first LF gains a CR and the second already has one.
        if (source[i] == '\n' && (i == 0 || source[i - 1] != '\r'))
            text += '\r';
        text += source[i];
    }
    return text;
}

Compilation compile(std::string_view source, std::string_view name, const Options& options)
{
    const std::lock_guard<std::mutex> lock(one_compilation_at_a_time);
    Compilation result;
    std::string converted;
    if (options.convert_lone_lf) {
        converted = with_crlf_line_ends(source);
        // The conversion does nothing but insert CRs, so a changed size means at least one lone
        // LF.
        result.line_ends_converted = converted.size() != source.size();
        // source now views converted, which therefore has to live until the end of the function.
        source = converted;
    }

    // The previous compilation left its state in the tables and in cer, so both are reset before
    // anything is written, and the console is set before the heading.
    reset_compiler_state();
    cer.Reset();
    cer.SetConsole(&result.console);
    cer.SetAbortHandler(unwind);
    write_heading();
    const std::string argument(name);
    // A refused name keeps the initial status 1 and leaves nas and err empty.
    if (name_fits(argument.c_str()))
        compile_source(source, argument, options, result);
    else
        result.files_written = false;
    scan_tokens(source, result);
    // cer outlives this call, so it must not keep the address of result.console or the throwing
    // handler.
    cer.Reset();
    cer.SetAbortHandler(nullptr);
    cer.SetConsole(nullptr);
    return result;
}

} // namespace tavo
