// Where in a program's code a debugger stops, from the program's map. All
// offsets here are segment offsets (IP), as the machine knows them.
//
// Execution enters a source line's code at a line entry: the first byte of
// each stretch of the line's code (by address), and each label in the
// line's code that a jump from another line leads to (a loop's test that
// the end of its body jumps back to). Breakpoints on a line stop at its
// entries, so a loop's line stops at every pass; line steps stop at the
// entries too. Between them a line's code runs without a stop, also when
// it jumps within itself.
//
// An endless loop runs through a jump backwards or a call: the targets of
// the backward jumps and the procedures' entries are the pause points,
// where a pause requested from the editor takes effect at a cost of one
// check per loop pass instead of one per translated block.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "program.h"

namespace tavodap {

constexpr int kMainProgram = -1; // owner_of: the main program's code
constexpr int kNoOwner = -2;     // owner_of: the prologue, the runtime library, data

class CodePlaces {
public:
    explicit CodePlaces(const DebugProgram& program);

    // The source line of the code byte at `offset`, 0 for none.
    long line_at(uint16_t offset) const;
    bool in_source_code(uint16_t offset) const { return line_at(offset) != 0; }

    const std::vector<uint16_t>& entries() const { return entries_; } // ascending
    bool is_entry(uint16_t offset) const { return (flags_[offset] & kEntry) != 0; }
    // The first byte of the line's code, where the line starts from its top.
    bool is_top_entry(uint16_t offset) const { return (flags_[offset] & kTop) != 0; }
    std::vector<uint16_t> entries_of(long line) const;
    const std::vector<uint16_t>& pause_points() const { return pause_points_; }
    // The offsets right after the procedure calls (where a RET goes back to).
    const std::vector<uint16_t>& return_sites() const { return return_sites_; }
    bool is_return_site(uint16_t offset) const { return (flags_[offset] & kReturnSite) != 0; }

    // The line a breakpoint asked for at `line` goes to: the first line from
    // there on that has code, else the last one before it; 0 when none has.
    long line_for_breakpoint(long line) const;
    // The lines with code from `first` to `last`.
    std::vector<long> lines_with_code(long first, long last) const;

    // Whose code holds `offset`: a procedure (its index in the map), the
    // main program, or kNoOwner.
    int owner_of(uint16_t offset) const;
    // The procedure of that name (case does not matter), or -1.
    int procedure_named(const std::string& name) const;
    // The segment offset of procedure `index`'s entry.
    uint16_t entry_of(int procedure) const;

private:
    enum : uint8_t { kEntry = 1, kTop = 2, kReturnSite = 4 };

    const tavo::ProgramMap& map_;
    std::vector<uint8_t> flags_; // by segment offset
    std::vector<long> lines_;    // with code, ascending
    std::vector<uint16_t> entries_, pause_points_, return_sites_;
    std::vector<uint32_t> owner_starts_; // image offsets where a procedure's code starts, by index
};

} // namespace tavodap
