// The symbol tables, the string table and the label counters: the
// compiler's whole knowledge of the program being compiled.
#pragma once

#include <cstddef>
#include <cstdint>

#include "scanner/token.h"

enum SymbolType {
    NOTHING = 0,
    CONSTANT = 1,
    VARIABLE = 2,
    PROC = 3,
};

struct TSymbol {
    char name[MAX_IDENT_LEN + 1]; // as first declared, case kept
    std::uint32_t hash;           // ident_hash(name)
    int length;                   // of name
    SymbolType type;
    std::int32_t ext; // the value of a constant
};

struct TString {
    char text[MAX_STRING_LEN + 1];
    std::size_t length; // the text may hold zero bytes
};

constexpr int MAX_SYMS = 200;
constexpr int MAX_LOC_SYMS = 50;
constexpr int MAX_STRINGS = 100;

extern TString string_table[MAX_STRINGS];
extern int pos_str_tab;
extern TSymbol loc_syms[MAX_LOC_SYMS];
extern int anz_loc_syms;
extern long pos_loc_syms;
extern TSymbol syms[MAX_SYMS];
extern int anz_syms;

// Label counters: each statement takes the current value and counts on.
extern long ifnr;
extern long elsenr;
extern long endnr;
extern long repnum; // shared by REPEAT and WHILE
extern long fornr;

void init_string_table();
void exit_string_table();
int add_str_tab(const char* s, std::size_t length);

void init_syms();
void exit_syms();
int getidentnr(const char* s);
SymbolType getSymbolType(int i);
int add_symbol(const char* s, SymbolType typ, std::int32_t ext = 0);

void loc_init_syms();
void loc_exit_syms();
int loc_getidentnr(const char* s);
SymbolType loc_getSymbolType(int i);
int loc_add_symbol(const char* s, SymbolType typ, std::int32_t ext = 0);

// Where a name stands: the two lookups and which of them counts.
// A local entry hides a global one of the same name.
struct TNameRef {
    int identnr[2]; // index in syms, index in loc_syms; -1 where absent
    int idpos;      // -1 nowhere, 0 global, 1 local

    bool defined() const { return idpos != -1; }
    const TSymbol& symbol() const { return idpos == 1 ? loc_syms[identnr[1]] : syms[identnr[0]]; }
    SymbolType type() const { return symbol().type; }
};
TNameRef resolve_name(const char* name);
// The same for a name whose length and ident_hash are known.
TNameRef resolve_name(const char* name, int length, std::uint32_t hash);

// Starts a new compilation in this process: empty tables, counters at 0.
void reset_compiler_state();
