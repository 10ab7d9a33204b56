/*
 * Applies byte edits to a source and maps offsets in the edited text back to the original.
 * EditHistory keeps its edits in original offsets, and walk derives from them where each
 * replacement lies in the latest text. add uses walk to refuse edits that touch earlier
 * replacements, and original_offset to translate the others before storing them.
 */
#include "library/byte_edit.h"

#include <algorithm>

namespace tavo {

Fix fix_at(const ByteFix& fix, const SourceText& text)
{
    Fix out;
    out.title = fix.title;
    out.preferred = fix.preferred;
    for (const ByteEdit& e : fix.edits)
        out.edits.push_back({text.position(e.begin), text.position(e.end), e.text});
    return out;
}

std::string apply_edits(std::string_view source, const std::vector<ByteEdit>& edits)
{
    std::string out;
    out.reserve(source.size() + 64);
    std::size_t at = 0;
    for (const ByteEdit& e : edits) {
        out.append(source.substr(at, e.begin - at));
        out += e.text;
        at = e.end;
    }
    // The min keeps substr from throwing when the last edit ends beyond the source.
    out.append(source.substr(std::min(at, source.size())));
    return out;
}

namespace {

// Where each edit's text begins in the latest text, and the shift after it.
template <typename Visit> void walk(const std::vector<ByteEdit>& edits, Visit visit)
{
    // shift is the growth caused by the edits so far. After {2, 4, "abc"} it is 1, so an edit
    // stored at 10 begins at 11 in the latest text, and latest offset 8 was original offset 7.
    long shift = 0;
    for (const ByteEdit& e : edits) {
        const std::size_t begin = static_cast<std::size_t>(static_cast<long>(e.begin) + shift);
        if (!visit(e, begin, shift))
            return;
        shift += static_cast<long>(e.text.size()) - static_cast<long>(e.end - e.begin);
    }
    // A last call with the largest offset stands for the end of all edits, so that visit also sees
    // the final shift.
    visit(ByteEdit{}, static_cast<std::size_t>(-1), shift);
}

} // namespace

std::size_t EditHistory::original_offset(std::size_t latest) const
{
    std::size_t original = latest;
    walk(edits_, [&](const ByteEdit& e, std::size_t begin, long shift) {
        if (latest < begin) {
            original = static_cast<std::size_t>(static_cast<long>(latest) - shift);
            return false;
        }
        if (latest < begin + e.text.size()) {
            original = e.begin;
            return false;
        }
        return true;
    });
    return original;
}

bool EditHistory::add(const std::vector<ByteEdit>& edits)
{
    // Each edit must lie wholly in original text: between two earlier
    // edits' texts, or before or after all of them.
    std::vector<ByteEdit> originals;
    // Everything is checked and translated against the unchanged edits_ before the first
    // insertion, so a refusal leaves no trace and all offsets refer to the same latest text.
    for (const ByteEdit& edit : edits) {
        bool inside = false;
        walk(edits_, [&](const ByteEdit& e, std::size_t begin, long) {
            if (begin == static_cast<std::size_t>(-1))
                return false;
            const std::size_t end = begin + e.text.size();
            // Where an earlier edit deleted text, end equals begin, and an edit that reaches
            // across that point is refused too.
            inside = inside || (edit.begin < end && edit.end > begin) || (edit.begin > begin && edit.begin < end);
            return true;
        });
        if (inside || edit.end < edit.begin)
            return false;
        originals.push_back({original_offset(edit.begin), original_offset(edit.end), edit.text});
    }
    for (ByteEdit& original : originals) {
        // Keeps edits_ sorted by begin, the order walk and apply_edits depend on.
        auto place = std::upper_bound(edits_.begin(), edits_.end(), original,
                                      [](const ByteEdit& a, const ByteEdit& b) { return a.begin < b.begin; });
        edits_.insert(place, std::move(original));
    }
    return true;
}

} // namespace tavo
