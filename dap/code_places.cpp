/*
 * Works out once, from a program's map, where a debugger can stop, and answers lookups about it.
 * The constructor walks the map's bytes, jumps, procedures and calls and fills sorted lists plus a
 * table of flag bits per segment offset; the other methods only read these. The map counts from
 * the start of the image and callers from the segment, kLoadOffset apart. The map is held by
 * reference and must outlive the object.
 */
#include "code_places.h"

#include <algorithm>

#include "library/source_text.h"

#include "machine/image.h"

namespace tavodap {

namespace {

uint16_t segment_offset(uint32_t image_offset) { return static_cast<uint16_t>(image_offset + tavorun::kLoadOffset); }

void sort_unique(std::vector<uint16_t>& offsets)
{
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
}

} // namespace

CodePlaces::CodePlaces(const DebugProgram& program) : map_(program.map), flags_(tavorun::kSegmentSize, 0)
{
    const std::vector<long>& line_of = map_.line_of_byte;
    std::vector<bool> seen_line;
    for (uint32_t i = 0; i < line_of.size(); ++i) {
        const long line = line_of[i];
        if (line == tavo::NO_SOURCE_LINE || (i > 0 && line_of[i - 1] == line))
            continue;
        const uint16_t at = segment_offset(i);
        entries_.push_back(at);
        flags_[at] |= kEntry;
        if (seen_line.size() <= static_cast<std::size_t>(line))
            seen_line.resize(static_cast<std::size_t>(line) + 1);
        if (!seen_line[static_cast<std::size_t>(line)]) {
            seen_line[static_cast<std::size_t>(line)] = true;
            flags_[at] |= kTop;
            lines_.push_back(line);
        }
    }
    for (const tavo::CodeJump& jump : map_.jumps) {
        const long to = map_.line_at(jump.to), from = map_.line_at(jump.from);
        if (to == tavo::NO_SOURCE_LINE || from == tavo::NO_SOURCE_LINE)
            continue;
        // A jump within one line adds no entry, and the flag test leaves out targets that are
        // entries already.
        if (from != to && !(flags_[segment_offset(jump.to)] & kEntry)) {
            entries_.push_back(segment_offset(jump.to));
            flags_[segment_offset(jump.to)] |= kEntry;
        }
        if (jump.to <= jump.from)
            pause_points_.push_back(segment_offset(jump.to));
    }
    for (const tavo::MappedProcedure& p : map_.procedures) {
        pause_points_.push_back(segment_offset(p.entry));
        // Kept in the map's order, not sorted: owner_of returns the index as the procedure's
        // number.
        owner_starts_.push_back(p.entry);
    }
    for (const tavo::CallSite& call : map_.calls) {
        return_sites_.push_back(segment_offset(call.return_offset));
        flags_[segment_offset(call.return_offset)] |= kReturnSite;
    }
    // Jump targets were appended after the byte scan, and several jumps may share one. lines_ is
    // free of duplicates through seen_line, but the binary searches need it sorted.
    sort_unique(entries_);
    sort_unique(pause_points_);
    sort_unique(return_sites_);
    std::sort(lines_.begin(), lines_.end());
}

long CodePlaces::line_at(uint16_t offset) const
{
    // Without the test the unsigned subtraction would wrap for offsets below kLoadOffset.
    return offset < tavorun::kLoadOffset ? tavo::NO_SOURCE_LINE : map_.line_at(uint32_t{offset} - tavorun::kLoadOffset);
}

std::vector<uint16_t> CodePlaces::entries_of(long line) const
{
    std::vector<uint16_t> found;
    for (uint16_t at : entries_)
        if (line_at(at) == line)
            found.push_back(at);
    return found;
}

long CodePlaces::line_for_breakpoint(long line) const
{
    const auto after = std::lower_bound(lines_.begin(), lines_.end(), line);
    if (after != lines_.end())
        return *after;
    return lines_.empty() ? 0 : lines_.back();
}

std::vector<long> CodePlaces::lines_with_code(long first, long last) const
{
    return std::vector<long>(std::lower_bound(lines_.begin(), lines_.end(), first),
                             std::upper_bound(lines_.begin(), lines_.end(), last));
}

int CodePlaces::owner_of(uint16_t offset) const
{
    if (!in_source_code(offset))
        return kNoOwner;
    const uint32_t at = uint32_t{offset} - tavorun::kLoadOffset;
    if (at >= map_.main_entry)
        return kMainProgram;
    int owner = kMainProgram;
    // The nearest start at or before `at` wins: with starts 10, 40, 25 and `at` 30 it is index 2.
    // Testing for kMainProgram first keeps -1 from being used as an index.
    for (std::size_t i = 0; i < owner_starts_.size(); ++i)
        if (owner_starts_[i] <= at && (owner == kMainProgram || owner_starts_[i] >= owner_starts_[owner]))
            owner = static_cast<int>(i);
    return owner;
}

int CodePlaces::procedure_named(const std::string& name) const
{
    for (std::size_t i = 0; i < map_.procedures.size(); ++i)
        if (tavo::same_name(map_.procedures[i].name, name))
            return static_cast<int>(i);
    return -1;
}

uint16_t CodePlaces::entry_of(int procedure) const
{
    // Needs a real index: the negative results of owner_of and procedure_named have to be sorted
    // out by the caller.
    return segment_offset(map_.procedures[static_cast<std::size_t>(procedure)].entry);
}

} // namespace tavodap
