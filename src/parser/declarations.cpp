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

// Enters the name in its table, and in the notes with the place it was declared at.
void CParser::declare(int local, const char* name, SymbolType type, std::int32_t value, TNamePlace place)
{
    const int added = local ? loc_add_symbol(name, type, value) : add_symbol(name, type, value);
    if (!added) {
        cer.Error("Identifier already declared", 134, toks.GetLine());
        return;
    }
    if (!notes)
        return;
    const long number = local ? pos_loc_syms + anz_loc_syms - 1 : anz_syms - 1;
    if (type == PROC)
        procedure_note = static_cast<long>(notes->declarations.size());
    notes->declarations.push_back({name, type, value, local != 0, number, local ? procedure_note : -1, place});
}

// The name of the current token, looked up; a name that stands here is noted as used.
TNameRef CParser::resolve_current_name()
{
    const TNameRef ref = resolve_name(toks.GetIdent(), toks.GetIdentLength(), toks.GetIdentHash());
    if (notes && ref.defined() && toks.GetToken() == IDENT) {
        const bool local = ref.idpos == 1;
        const long number = local ? pos_loc_syms + ref.identnr[1] : ref.identnr[0];
        notes->uses.push_back({local, number, {toks.GetLine(), toks.GetColumn()}});
    }
    return ref;
}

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
                declare(local, toks.GetIdent(), VARIABLE, 0, {toks.GetLine(), toks.GetColumn()});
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
            const TNamePlace place = {toks.GetLine(), toks.GetColumn()};
            if (toks.GetNextToken() != EQU_MOV) {
                cer.Error("After ident must be a = (CONST)", 133, toks.GetLine());
            } else {
                toks.GetNextToken();
                const std::int32_t value = const_expr();
                // Entered only now, so a constant cannot refer to itself.
                declare(local, idstr, CONSTANT, value, place);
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
    procedure_note = -1;
    if (toks.GetNextToken() == IDENT) {
        declare(0, toks.GetIdent(), PROC, 0, {toks.GetLine(), toks.GetColumn()});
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
    ostr.SetSourceLine(end_line); // the return belongs to the procedure's END
    ostr.Retn();
    ostr.SetSourceLine(0);
    toks.GetNextToken();
    loc_exit_syms();
    return 1;
}
