// The compiler as a library: one whole compilation of source bytes held in
// memory, with everything `tavo NAME` would leave behind (NAS, ERR, console
// text, exit status) and what editors and debuggers need besides: columns,
// symbols, the line map and the tokens.
//
// No file is touched and the process never ends from inside. The compiler
// keeps its state in process-wide tables (one diagnostic stream by design),
// so compilations are serialised: concurrent callers are safe, and each
// waits for the one before it to finish.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// 1-based line and 1-based byte column; 0 where there is none.
struct Position {
    long line = 0;
    long column = 0;
};

enum class DiagnosticKind { Error, Fatal };

struct Diagnostic {
    DiagnosticKind kind = DiagnosticKind::Error;
    int number = 0;
    std::string message; // the compiler's own text, as in the ERR file
    // The line as in the ERR file (for a fatal message, where the scanner
    // stood), and the byte column of the first character of the token that
    // was current when the message was reported; for 100, 103 and 130 the
    // column of the offending character; at the end of the file one past the
    // last character.
    long line = 0;
    long column = 0;
    std::string token; // the text of the token in question (the name for 266, 566, ...), or empty
    std::string hint;  // a note on a habit from other languages that fits this message here, or empty

    // "E236", "F101": the number as the ERR file shows it.
    std::string code() const;
};

enum class SymbolKind { Variable, Constant, Procedure };

struct Symbol {
    std::string name; // as declared
    SymbolKind kind = SymbolKind::Variable;
    std::int32_t value = 0;     // a constant's value
    std::string scope;          // empty for a global; the procedure's name for a local
    Position declared;          // the name in its declaration
    std::vector<Position> uses; // every other place the name stands, in source order
    // In the NAS text: a variable's data cell ("_label3_", "_loclabel7_"),
    // a procedure's entry label ("_proc2_"); empty for a constant.
    std::string label;
};

enum class TokenClass { Keyword, Name, Number, String, Operator, Other };

// One token as the scanner read it.
struct Token {
    TokenClass cls = TokenClass::Other;
    Position start;
    long length = 0; // in bytes; a token never spans lines
};

// NAS lines that belong to no source line (prologue, data section, runtime
// library) have this in the line map.
constexpr long NO_SOURCE_LINE = 0;

struct Compilation {
    // Exactly what `tavo NAME` leaves for these bytes, also after 25 errors
    // or a fatal message.
    std::string nas;
    std::string err;
    std::string console;
    int status = 1;
    bool aborted = false;      // 25 errors or a fatal message ended it early
    bool files_written = true; // false when `tavo NAME` would refuse the name before touching any file

    std::vector<Diagnostic> diagnostics; // in the order reported
    std::vector<Symbol> symbols;         // in declaration order
    std::vector<Token> tokens;           // in source order
    // line_map[i] is the source line of NAS line i + 1, or NO_SOURCE_LINE.
    std::vector<long> line_map;

    bool line_ends_converted = false; // with Options::convert_lone_lf: some lone LF was taken as CR LF

    // With Options::operator_places, parallel to line_map: where the
    // operator stands (`/`, `%=`, ...) of each NAS line that calls an
    // arithmetic routine (_add_, _sub_, _mul_, _div_, _mod_); {0, 0} for every
    // other line. Empty without the option.
    std::vector<Position> operators;
};

struct Options {
    // Compile as if every LF not preceded by CR were CR LF (the compiler
    // itself counts only CR as a line end). Columns are unchanged by it.
    bool convert_lone_lf = false;
    // Fill Compilation::operators (for a runtime error's caret; it costs a
    // little at every token).
    bool operator_places = false;
};

// `source` with every LF that no CR precedes made CR LF: the text that
// Options::convert_lone_lf compiles, and what `tavo` reads as it is.
std::string with_crlf_line_ends(std::string_view source);

// Compiles `source` as `tavo NAME` would compile NAME.TVS holding those
// bytes; `name` is NAME, without extension.
Compilation compile(std::string_view source, std::string_view name, const Options& options = {});

} // namespace tavo
