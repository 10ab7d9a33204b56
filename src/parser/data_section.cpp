// The data section, written from the final tables: global variables,
// string literals, FOR limit cells and procedure-local cells, in this order.

#include "parser/parser.h"

void CParser::write_symbols()
{
    if (anz_syms > 0) {
        ostr.EmptyLine();
        ostr.EmptyLine();
        for (int i = 0; i < anz_syms; ++i)
            if (syms[i].type == VARIABLE)
                ostr.CellDefinition("_label", i);
        ostr.EmptyLine();
    }
    if (pos_str_tab > 0) {
        ostr.EmptyLine();
        ostr.EmptyLine();
        for (int i = 0; i < pos_str_tab; ++i)
            ostr.StringDefinition(i, string_table[i].text, string_table[i].length);
    }
    if (fornr > 0) {
        ostr.EmptyLine();
        ostr.EmptyLine();
        for (long i = 0; i < fornr; ++i)
            ostr.CellDefinition("_forvar", i);
    }
    // Local constants have cells too: every local entry owns a number.
    if (pos_loc_syms > 0) {
        ostr.EmptyLine();
        ostr.EmptyLine();
        for (long i = 0; i < pos_loc_syms; ++i)
            ostr.CellDefinition("_loclabel", i);
    }
}
