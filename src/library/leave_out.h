// The repair of a mistake that has no fix-it: the statement that holds it
// left out, so that the compiler can be asked for the next mistake. The
// rest of the program must mean what it did, so a statement is replaced by
// the empty one, `BEGIN END;`, wherever a statement stands, the head of an
// IF, WHILE or UNTIL keeps its keywords around a condition that holds, and
// the head of a FOR goes, leaving its body.
#pragma once

#include <optional>
#include <vector>

#include "library/byte_edit.h"
#include "library/source_text.h"

namespace tavo {

// The edit that leaves out the statement holding word `at` (words.size():
// the end of the text), or none where no statement holds it (in the
// declarations, after the program's end).
std::optional<ByteEdit> leave_out(const std::vector<Word>& words, std::size_t at);

} // namespace tavo
