// Repairs of a source as the presentation makes them: byte ranges replaced
// by text, and the way back from the repaired text to the original bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "library/message.h"
#include "library/source_text.h"

namespace tavo {

struct ByteEdit {
    std::size_t begin = 0;
    std::size_t end = 0; // exclusive; equal to begin for an insertion
    std::string text;
};

// A fix in bytes, before its places are given as lines and columns.
struct ByteFix {
    std::string title;
    bool preferred = false;
    std::vector<ByteEdit> edits;
};

Fix fix_at(const ByteFix& fix, const SourceText& text);

// The edits, sorted and apart from each other, applied to `source`.
std::string apply_edits(std::string_view source, const std::vector<ByteEdit>& edits);

// Edits made on an original text one after the other, each on the text the
// earlier ones made, and what an offset in the latest text was in the
// original.
class EditHistory {
public:
    // Edits given in the latest text, made at once; false (and nothing
    // kept) when one falls into text that an earlier edit wrote.
    bool add(const std::vector<ByteEdit>& edits);
    std::string text_of(std::string_view original) const { return apply_edits(original, edits_); }
    // The original offset of an offset in the latest text; inside text that
    // an edit wrote, the start of what it replaced.
    std::size_t original_offset(std::size_t latest) const;
    bool empty() const { return edits_.empty(); }

private:
    std::vector<ByteEdit> edits_; // in original offsets, sorted
};

} // namespace tavo
