// Declarations:
//   vardecl   = "VAR" group { group } .
//   group     = ident { "," ident } ":" type ";" .
//   constdecl = "CONST" item { ";" item } [ ";" ] .
//   item      = ident "=" const_expr .
//   procdecl  = "PROCEDURE" ident ";" { vardecl | constdecl } block ";" .
// Names go into the global table, or with local = 1 into the local table.

#include <cstring>

#include "parser/parser.h"

// Enters the name in its table, and in the notes with the place it was declared at.
void CParser::declare(int local, const char* name, SymbolType type, std::int32_t value, TNamePlace place)
{
    const int added = local ? loc_add_symbol(name, type, value) : add_symbol(name, type, value);
    if (!added) {
        report(msg::ALREADY_DECLARED, toks.GetLine());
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
            if (expect(IDENT, msg::IDENT_AFTER_VAR))
                declare(local, toks.GetIdent(), VARIABLE, 0, {toks.GetLine(), toks.GetColumn()});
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
            const TNamePlace place = {toks.GetLine(), toks.GetColumn()};
            if (expect_next(EQU_MOV, msg::EQUALS_IN_CONST)) {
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
    if (expect_next(IDENT, msg::IDENT_AFTER_PROCEDURE)) {
        declare(0, toks.GetIdent(), PROC, 0, {toks.GetLine(), toks.GetColumn()});
        ostr.ProcLabel(getidentnr(toks.GetIdent()));
    }
    expect_next(SEMIKOLON, msg::SEMICOLON_AFTER_DECLARATION);
    toks.GetNextToken();

    loc_init_syms();
    while (vardecl(1) || constdecl(1)) {
    }
    block();
    expect(SEMIKOLON, msg::SEMICOLON_AFTER_PROCEDURE);
    ostr.SetSourceLine(end_line); // the return belongs to the procedure's END
    ostr.Retn();
    ostr.SetSourceLine(0);
    toks.GetNextToken();
    loc_exit_syms();
    return 1;
}
