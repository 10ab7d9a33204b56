// The errors of a program as the front ends show them: every independent
// mistake of one compile-and-correct round, each once, where it stands.
//
// The first message of the compilation is shown; the mistake behind it is
// then repaired (by its fix-it, or by leaving its statement out) and the
// repaired program compiled again, whose first message is the next one
// shown, and so on. So every error shown is one the compiler reports on the
// program as written, or after repairing only the mistakes shown before it.
// The messages of the first compilation that are not shown follow from the
// shown one before them: they are counted there as folded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "library/byte_edit.h"
#include "library/compiler.h"
#include "library/message.h"

namespace tavo {

struct Rounds {
    std::vector<Message> errors;
    // The source with the repairs of all errors shown, its compilation, and
    // where its bytes were in the source; without a repair, none of them
    // (the source and its first compilation are the repaired text).
    std::string repaired;
    std::optional<Compilation> compilation;
    EditHistory history;
    // The last round allowed ended with a message: there may be more.
    bool stopped = false;

    // Messages about the repaired text, placed in the source.
    std::vector<Message> in_source(std::vector<Message> messages, std::string_view source) const;
};

// `first` is the compilation of `source` (with Options::convert_lone_lf);
// at most `rounds` compilations are made in all, `first` included.
Rounds errors_in_rounds(std::string_view source, std::string_view name, const Compilation& first, std::size_t rounds);

// Every message of `compilation` as the compiler reports it, none folded or
// moved (the front ends' option to show all messages).
std::vector<Message> every_error(std::string_view source, const Compilation& compilation);

} // namespace tavo
