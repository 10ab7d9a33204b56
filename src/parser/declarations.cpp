// Declarations:
//   vardecl   = "VAR" group { group } .
//   group     = ident { "," ident } ":" type ";" .
//   constdecl = "CONST" item { ";" item } [ ";" ] .
//   item      = ident "=" const_expr .
//   procdecl  = "PROCEDURE" ident ";" { vardecl | constdecl } block ";" .
// Names go into the global table, or with local = 1 into the local table.

#include <cstring>

#include "diagnostics/error.h"
#include "parser/parser.h"

namespace {

void declare(int local, const char* name, SymbolType type, std::int32_t value, long line)
{
    const int added = local ? loc_add_symbol(name, type, value) : add_symbol(name, type, value);
    if (!added)
        cer.Error("Identifier already declared", 134, line);
}

} // namespace

int CParser::vardecl(int local)
{
    if (toks.GetToken() != VAR)
        return 0;
    toks.GetNextToken();
    for (;;) {
        for (;;) {
            if (toks.GetToken() != IDENT)
                cer.Error("After VAR must be an identifier", 123, toks.GetLine());
            else
                declare(local, toks.GetIdent(), VARIABLE, 0, toks.GetLine());
            if (toks.GetNextToken() != KOMMA)
                break;
            toks.GetNextToken();
        }
        if (toks.GetToken() != DOUBLE_POINT)
            cer.Error(": expected, and after that a type (e.g. LONGINT)", 445, toks.GetLine());
        if (toks.GetNextToken() != LONGINT)
            cer.Error("LONGINT or another type expected", 464, toks.GetLine());
        if (toks.GetNextToken() != SEMIKOLON)
            cer.Error("At the end of an instruction is an ';' expected", 124, toks.GetLine());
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
            cer.Error("After CONST must be an identifier", 124, toks.GetLine());
        } else {
            // The expression overwrites the scanner's identifier text.
            char idstr[MAX_IDENT_LEN + 1];
            std::strcpy(idstr, toks.GetIdent());
            if (toks.GetNextToken() != EQU_MOV) {
                cer.Error("After ident must be a = (CONST)", 133, toks.GetLine());
            } else {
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
    if (toks.GetNextToken() == IDENT) {
        declare(0, toks.GetIdent(), PROC, 0, toks.GetLine());
        ostr.ProcLabel(getidentnr(toks.GetIdent()));
    } else {
        cer.Error("After PROCEDURE must be an identifier", 123, toks.GetLine());
    }
    if (toks.GetNextToken() != SEMIKOLON)
        cer.Error("At the end of an instruction is an ';' expected", 124, toks.GetLine());
    toks.GetNextToken();

    loc_init_syms();
    while (vardecl(1) || constdecl(1)) {
    }
    block();
    if (toks.GetToken() != SEMIKOLON)
        cer.Error("After END must be ;", 532, toks.GetLine());
    ostr.Retn();
    toks.GetNextToken();
    loc_exit_syms();
    return 1;
}
