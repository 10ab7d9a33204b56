#include "parser/symbols.h"

#include <cstring>

#include "diagnostics/error.h"

TString string_table[MAX_STRINGS];
int pos_str_tab = 0;
TSymbol loc_syms[MAX_LOC_SYMS];
int anz_loc_syms = 0;
long pos_loc_syms = 0;
TSymbol syms[MAX_SYMS];
int anz_syms = 0;

long ifnr = 0;
long elsenr = 0;
long endnr = 0;
long repnum = 0;
long fornr = 0;

namespace {

char upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

std::uint32_t name_hash(const char* s)
{
    std::uint32_t h = 2166136261u;
    for (; *s; ++s)
        h = (h ^ static_cast<unsigned char>(upper(*s))) * 16777619u;
    return h;
}

bool same_name(const char* a, const char* b)
{
    for (; *a && upper(*a) == upper(*b); ++a, ++b) {
    }
    return upper(*a) == upper(*b);
}

void clear(TSymbol* table, int size)
{
    for (int i = 0; i < size; ++i) {
        table[i].name[0] = '\0';
        table[i].hash = 0;
        table[i].type = NOTHING;
        table[i].ext = 0;
    }
}

int lookup(const TSymbol* table, int count, const char* s)
{
    const std::uint32_t h = name_hash(s);
    for (int i = 0; i < count; ++i)
        if (table[i].hash == h && same_name(table[i].name, s))
            return i;
    return -1;
}

// A full table ends the compilation rather than lose a declaration.
int add(TSymbol* table, int& count, int capacity, const char* s, SymbolType typ, std::int32_t ext,
        const char* fulltxt, int fullnr)
{
    if (lookup(table, count, s) != -1)
        return 0;
    if (count == capacity) {
        cer.Error(fulltxt, fullnr, -1);
        return 0;
    }
    TSymbol& entry = table[count++];
    std::strncpy(entry.name, s, MAX_IDENT_LEN);
    entry.name[MAX_IDENT_LEN] = '\0';
    entry.hash = name_hash(entry.name);
    entry.type = typ;
    entry.ext = ext;
    return 1;
}

} // namespace

void init_string_table() { pos_str_tab = 0; }

void exit_string_table() { pos_str_tab = 0; }

int add_str_tab(const char* s, std::size_t length)
{
    if (pos_str_tab == MAX_STRINGS) {
        cer.Error("Too much Strings in List", 445, -1);
        return MAX_STRINGS - 1;
    }
    if (length > MAX_STRING_LEN)
        length = MAX_STRING_LEN;
    TString& entry = string_table[pos_str_tab];
    std::memcpy(entry.text, s, length);
    entry.text[length] = '\0';
    entry.length = length;
    return pos_str_tab++;
}

void init_syms()
{
    clear(syms, MAX_SYMS);
    anz_syms = 0;
}

void exit_syms() { init_syms(); }

int getidentnr(const char* s) { return lookup(syms, anz_syms, s); }

SymbolType getSymbolType(int i) { return syms[i].type; }

int add_symbol(const char* s, SymbolType typ, std::int32_t ext)
{
    return add(syms, anz_syms, MAX_SYMS, s, typ, ext, "Too many global symbols, max 200", 446);
}

void loc_init_syms()
{
    clear(loc_syms, MAX_LOC_SYMS);
    anz_loc_syms = 0;
}

void loc_exit_syms()
{
    pos_loc_syms += anz_loc_syms;
    loc_init_syms();
}

int loc_getidentnr(const char* s) { return lookup(loc_syms, anz_loc_syms, s); }

SymbolType loc_getSymbolType(int i) { return loc_syms[i].type; }

int loc_add_symbol(const char* s, SymbolType typ, std::int32_t ext)
{
    return add(loc_syms, anz_loc_syms, MAX_LOC_SYMS, s, typ, ext, "Too many local symbols, max 50", 447);
}

TNameRef resolve_name(const char* name)
{
    TNameRef ref;
    ref.identnr[0] = getidentnr(name);
    ref.identnr[1] = loc_getidentnr(name);
    ref.idpos = ref.identnr[1] != -1 ? 1 : ref.identnr[0] != -1 ? 0 : -1;
    return ref;
}

void reset_compiler_state()
{
    init_string_table();
    init_syms();
    loc_init_syms();
    pos_loc_syms = 0;
    ifnr = elsenr = endnr = repnum = fornr = 0;
}
