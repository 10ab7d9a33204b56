// The messages of a compilation as every front end shows them (tavo-run,
// tavo-lsp, the page): the errors of one compile-and-correct round
// (mistake_rounds.h), then the warnings (warnings.h), in source order.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "library/compiler.h"
#include "library/message.h"

namespace tavo {

struct PresentationOptions {
    bool all_messages = false;          // every message of the compilation, none folded or moved
    std::set<std::string> warnings_off; // names of warnings not to give
};

struct Presentation {
    std::vector<Message> messages;
    // The errors shown stop at the most compilations allowed (rounds_for),
    // and there may be more mistakes after them.
    bool stopped = false;
};

// `first` is the compilation of `source` under `name` with
// Options::convert_lone_lf, as the front end made it.
Presentation present(std::string_view source, std::string_view name, const Compilation& first,
                     const PresentationOptions& options = {});

// The compilations a presentation makes at most for a source of `bytes`:
// fewer for a large one, so that it stays quick.
std::size_t rounds_for(std::size_t bytes);

// Whether `tavo NAME` compiles `source` as it stands, where `first`
// compiled it with lone LFs taken as line ends.
bool compiles_as_it_stands(std::string_view source, std::string_view name, const Compilation& first);

} // namespace tavo
