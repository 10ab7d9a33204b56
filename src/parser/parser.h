// The parser and code generator: one recursive-descent pass that writes
// assembler text while it recognises each construct.
#pragma once

#include <cstdint>

#include "parser/asm_writer.h"
#include "parser/symbols.h"
#include "scanner/token.h"

// Nesting beyond this depth is refused, so that no source can exhaust the
// compiler's stack: parenthesised expressions, and statements that hold
// statements (compound, IF, WHILE, FOR, REPEAT), each.
constexpr int MAX_NESTING = 1000;

class CParser {
public:
    CParser(const char* filename, const char* destfile);
    ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    void Parse();
    // The lower bound of the .COM image size of the text generated so far.
    long ImageBytes() const { return ostr.ImageBytes(); }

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
    int nested(int (CParser::*statement)());
    int compound_statement();
    int name_statement();
    int procedure_call(int identnr);
    int assignment(TCell cell);
    int recover_name_statement();
    void condition(const char* const jumps[], const char* family, long n, const char* message);
    int if_statement();
    int repeat_statement();
    int while_statement();
    int for_statement();
    int write_statement();
    int readln_statement();
    int clrscr_statement();
    int gotoxy_statement();
    int add_sub_statement(const char* mnemonic, const char* paren_message, const char* var_message);
    int inc_dec_statement(const char* mnemonic, const char* paren_message, const char* var_message);
    TCell inplace_variable(const char* paren_message, const char* var_message);
    TNameRef variable_operand();
    void expect_semicolon(const char* message, int number);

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
};

// The data cell that a resolved variable name denotes.
TCell cell_of(const TNameRef& ref);
