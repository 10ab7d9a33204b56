// What the parser can tell besides the generated text, for editors and
// debuggers: where each name is declared and used. Kept only when asked for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "parser/symbols.h"

struct TNamePlace {
    long line;
    long column;
};

struct TDeclaration {
    std::string name;
    SymbolType type;
    std::int32_t value; // of a constant
    bool local;
    long number;    // the label number: _label<n>_, _loclabel<n>_ or _proc<n>_
    long procedure; // for a local: the index in `declarations` of its procedure, else -1
    TNamePlace place;
};

struct TNameUse {
    bool local;
    long number; // as in TDeclaration
    TNamePlace place;
};

struct TSourceNotes {
    std::vector<TDeclaration> declarations;
    std::vector<TNameUse> uses;
};
