// Declarations:
//   vardecl   = "VAR" group { group } .
//   group     = ident { "," ident } ":" type ";" .
//   constdecl = "CONST" item { ";" item } [ ";" ] .
//   item      = ident "=" const_expr .
//   procdecl  = "PROCEDURE" ident ";" { vardecl | constdecl } block ";" .
// Names go into the global table, or with local = 1 into the local table.

#include <cstring>

#include "parser/parser.h"

namespace {

void declare(int local, const char* name, SymbolType type, std::int32_t value, long line)
{
    const int added = local ? loc_add_symbol(name, type, value) : add_symbol(name, type, value);
    if (!added)
        report(msg::ALREADY_DECLARED, line);
}

} // namespace

int CParser::vardecl(int local)
{
    if (toks.GetToken() != VAR)
        return 0;
    toks.GetNextToken();
    for (;;) {
        for (;;) {
            if (expect(IDENT, msg::IDENT_AFTER_VAR))
                declare(local, toks.GetIdent(), VARIABLE, 0, toks.GetLine());
            if (toks.GetNextToken() != KOMMA)
                break;
            toks.GetNextToken();
        }
        expect(DOUBLE_POINT, msg::COLON_IN_VAR);
        expect_next(LONGINT, msg::TYPE_EXPECTED);
        expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_DECLARATION);
        // Another identifier starts the next group of the same section.
        if (toks.GetNextToken() != IDENT)
            return 1;
    }
}

int CParser::constdecl(int local)
{
    if (toks.GetToken() != CONST)
        return 0;
    for (int lauf = 0;; ++lauf) {
        if (toks.GetNextToken() != IDENT) {
            // A ";" after the last item ends the section here.
            if (lauf > 0)
                return 1;
            error(msg::IDENT_AFTER_CONST);
        } else {
            // The expression overwrites the scanner's identifier text.
            char idstr[MAX_IDENT_LEN + 1];
            std::strcpy(idstr, toks.GetIdent());
            if (expect_next(EQU_MOV, msg::EQUALS_IN_CONST)) {
                toks.GetNextToken();
                const std::int32_t value = const_expr();
                // Entered only now, so a constant cannot refer to itself.
                declare(local, idstr, CONSTANT, value, toks.GetLine());
            }
        }
        if (toks.GetToken() != SEMIKOLON)
            return 1;
    }
}

int CParser::procdecl()
{
    if (toks.GetToken() != PROCEDURE)
        return 0;
    if (expect_next(IDENT, msg::IDENT_AFTER_PROCEDURE)) {
        declare(0, toks.GetIdent(), PROC, 0, toks.GetLine());
        ostr.ProcLabel(getidentnr(toks.GetIdent()));
    }
    expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_DECLARATION);
    toks.GetNextToken();

    loc_init_syms();
    while (vardecl(1) || constdecl(1)) {
    }
    block();
    expect(SEMIKOLON, msg::SEMICOLON_AFTER_PROCEDURE);
    ostr.Retn();
    toks.GetNextToken();
    loc_exit_syms();
    return 1;
}
