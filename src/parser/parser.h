// The parser and code generator: one recursive-descent pass that writes
// assembler text while it recognises each construct.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "diagnostics/messages.h"
#include "parser/asm_writer.h"
#include "parser/notes.h"
#include "parser/symbols.h"
#include "scanner/token.h"

// Nesting beyond this depth is refused, so that no source can exhaust the
// compiler's stack: parenthesised expressions, and statements that hold
// statements (compound, IF, WHILE, FOR, REPEAT), each.
constexpr int MAX_NESTING = 1000;

class CParser {
public:
    CParser(const char* filename, const char* destfile);
    // Compiles `source` into `nas`; `destfile` is the output's name in messages.
    CParser(std::string_view source, std::string* nas, const char* destfile);
    ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    void Parse();
    // The lower bound of the .COM image size of the text generated so far.
    long ImageBytes() const { return ostr.ImageBytes(); }

    // For editors and debuggers: the declarations and uses of names, the
    // source line of every generated line, and the scanner's position.
    void KeepNotes(TSourceNotes* keep, std::vector<long>* line_map);
    const CTokenStream& Tokens() const { return toks; }
    CTokenStream& Tokens() { return toks; }

private:
    // The program frame (program.cpp).
    void program();
    void block();

    // Declarations (declarations.cpp).
    int vardecl(int local);
    int constdecl(int local);
    int procdecl();

    // Statements: dispatch, compound statement, assignment and call
    // (statements.cpp), conditions and loops (control.cpp), console and
    // screen (console.cpp), in-place arithmetic (inplace.cpp).
    int instruction();
    int dispatch_statement();
    int nested(int (CParser::*statement)());
    int compound_statement();
    int name_statement();
    int procedure_call(int identnr);
    int assignment(TCell cell);
    int recover_name_statement();
    void condition(const char* const jumps[], const char* family, long n, msg::Id message);
    int if_statement();
    int repeat_statement();
    int while_statement();
    int for_statement();
    int write_statement();
    int readln_statement();
    int clrscr_statement();
    int gotoxy_statement();
    int add_sub_statement(const char* mnemonic, msg::Id paren_message, msg::Id var_message);
    int inc_dec_statement(const char* mnemonic, msg::Id paren_message, msg::Id var_message);
    TCell inplace_variable(msg::Id paren_message, msg::Id var_message);
    TNameRef variable_operand();
    TNameRef resolve_current_name();
    void declare(int local, const char* name, SymbolType type, std::int32_t value, TNamePlace place);

    // Runtime expressions (expr.cpp).
    void expr();
    void term();
    void factor();

    // Constant expressions (const_expr.cpp).
    std::int32_t const_expr();
    std::int32_t const_term();
    std::int32_t const_factor();

    // The data section and the runtime library.
    void write_symbols();
    void write_myprocs();

    // The message at the current token's line.
    void error(msg::Id message) { report(message, toks.GetLine()); }
    // The check of an expected token, of the current one or, advancing
    // first, of the next one: true when it is the expected token. Neither
    // consumes the token, since a wrong one is reported and then taken for
    // the one expected.
    bool expect(TokenType expected, msg::Id message)
    {
        if (toks.GetToken() == expected)
            return true;
        error(message);
        return false;
    }
    bool expect_next(TokenType expected, msg::Id message)
    {
        toks.GetNextToken();
        return expect(expected, message);
    }

    // Nesting guard shared by the recursive rules.
    void enter_nesting(int& depth);
    void report_incorrect_token();
    void report_image_too_large();
    void check_output_written();

    const char* output_name; // for messages about the output file
    CTokenStream toks;
    CAsmWriter ostr;
    int statement_depth = 0;
    int expression_depth = 0;
    long end_line = 0; // of the END that block() read last
    TSourceNotes* notes = nullptr;
    long procedure_note = -1; // the declaration of the procedure being compiled
};

// The data cell that a resolved variable name denotes.
TCell cell_of(const TNameRef& ref);

// The runtime routine of an arithmetic operator ("+": "_add_"), and of a
// compound assignment operator ("+=": "_add_"); nullptr for any other token.
const char* arithmetic_routine(TokenType op);
const char* compound_routine(TokenType assignment);
