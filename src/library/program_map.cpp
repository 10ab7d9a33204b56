/*
 * Turns a compilation, nasm's listing and the image's size into a map from image offsets to source
 * lines, variables, calls, routines and jumps, and answers lookups in it. map_program first has
 * place_lines give each listing line a byte range, then walks those ranges once to mark source
 * lines and collect labels and CALLs, and resolves names last, when all labels are known. The NAS
 * line number ties a listing line to the compilation's line map and operators. The lookups are
 * binary searches and depend on the orders map_program leaves behind.
 */
#include "library/program_map.h"

#include <algorithm>
#include <map>

#include "library/nasm_listing.h"

namespace tavo {

namespace {

// A colon, a comma, a bracket or a blank ends a word, so a memory operand such as [BX] reads as an
// empty word and matches no label.
bool is_name_char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           c == '$' || c == '?' || c == '@' || c == '#' || c == '~';
}

// The words of a NAS line as far as the map needs them: a label that
// starts it, or an instruction and its first operand.
std::string_view next_word(std::string_view text, std::size_t& at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    const std::size_t start = at;
    while (at < text.size() && is_name_char(text[at]))
        ++at;
    // `at` is left on the character that ended the word: for "_div_: POP" the result is "_div_"
    // and `at` is 5, on the colon, which is how callers tell a label from an instruction.
    return text.substr(start, at - start);
}

bool same_letters(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal reads as many characters of b as a has.
    // Setting bit 0x20 folds case, and among the characters of a word it makes no two equal except
    // the two cases of a letter.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return (x | 0x20) == (y | 0x20); });
}

// What the listing says, line by line, with the end of each line's bytes.
struct Placed {
    ListingLine line;
    std::uint32_t begin = 0; // the first byte at or after the line
    std::uint32_t end = 0;   // after its bytes (begin when it has none)
};

// Gives each listing line its byte range and checks that the ranges cover the whole image without
// going backwards. With 10 bytes and lines at 0, 3, no offset and 7, the ranges become 0 to 3, 3
// to 7, 7 to 7 and 7 to 10.
bool place_lines(const std::vector<ListingLine>& lines, std::size_t image_size, std::vector<Placed>& placed,
                 std::string& error)
{
    placed.resize(lines.size());
    std::uint32_t next = static_cast<std::uint32_t>(image_size);
    // From the end backwards: a line's bytes run up to the next line's.
    for (std::size_t i = lines.size(); i-- > 0;) {
        Placed& p = placed[i];
        p.line = lines[i];
        if (p.line.has_bytes) {
            // `next` starts as the image size and only shrinks, so an offset above it lies either
            // outside the image or after the line that follows. An equal offset passes and leaves
            // an empty range.
            if (p.line.offset > next) {
                error = p.line.offset >= image_size
                            ? "the listing has bytes beyond the image's end (NAS line " +
                                  std::to_string(p.line.nas_line) + ")"
                            : "the listing's offsets go backwards at NAS line " + std::to_string(p.line.nas_line);
                return false;
            }
            p.begin = p.line.offset;
            p.end = next;
            next = p.line.offset;
        } else {
            // A line without bytes, such as a label on its own, takes the place of the next byte,
            // so the label gets the offset of the code below it.
            p.begin = p.end = next;
        }
    }
    if (next != 0 && !lines.empty()) {
        error = "the listing does not start at the image's first byte";
        return false;
    }
    return true;
}

// The end of the bytes of the NAS line placed at `i` (its continuations included).
std::uint32_t end_of_nas_line(const std::vector<Placed>& placed, std::size_t i)
{
    std::uint32_t end = placed[i].end;
    // A macro's lines have no text and carry the number of the line that used it, so they are
    // counted in here just as continuations of long data are.
    for (std::size_t j = i + 1;
         j < placed.size() && placed[j].line.nas_line == placed[i].line.nas_line && placed[j].line.text.empty(); ++j)
        end = placed[j].end;
    return end;
}

bool is_jump(std::string_view mnemonic)
{
    // Accepts each word of two or more letters that starts with J instead of listing the
    // conditions; a word that is no jump drops out later unless its operand names a label.
    if (mnemonic.size() >= 2 && (mnemonic[0] | 0x20) == 'j')
        return std::all_of(mnemonic.begin(), mnemonic.end(),
                           [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; });
    return same_letters(mnemonic, "LOOP") || same_letters(mnemonic, "LOOPE") || same_letters(mnemonic, "LOOPNE") ||
           same_letters(mnemonic, "LOOPZ") || same_letters(mnemonic, "LOOPNZ");
}

// The NAS lines with bytes, the labels ("name:") and the jumps to them.
void map_lines_and_jumps(const std::vector<Placed>& placed, ProgramMap& map)
{
    std::map<std::string_view, std::uint32_t> labels;
    std::vector<std::pair<std::uint32_t, std::string_view>> jumps; // (offset, label)
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        const std::string_view text = p.line.text;
        if (text.empty())
            continue; // a continuation, counted with its line
        const std::uint32_t end = end_of_nas_line(placed, i);
        // Placed lines are in offset order and empty ranges are skipped, so nas_lines comes out
        // ordered as nas_line_at needs it.
        if (end > p.begin)
            map.nas_lines.push_back({p.line.nas_line, p.begin, end});
        std::size_t at = 0;
        std::string_view word = next_word(text, at);
        if (!word.empty() && at < text.size() && text[at] == ':') {
            labels.emplace(word, p.begin);
            ++at;
            word = next_word(text, at);
        }
        if (!is_jump(word))
            continue;
        std::string_view target = next_word(text, at);
        if (same_letters(target, "SHORT") || same_letters(target, "NEAR"))
            target = next_word(text, at);
        jumps.emplace_back(p.begin, target);
    }
    // Jumps are resolved after the walk because a forward jump names a label not yet read. Targets
    // that are no label, such as a register or a memory operand, are dropped.
    for (const auto& [from, label] : jumps)
        if (const auto to = labels.find(label); to != labels.end())
            map.jumps.push_back({from, to->second});
    const auto entry = labels.find("_ENTRY_");
    // The fallback reads code_begin, so map_program must have settled that before it calls this
    // function.
    map.main_entry = entry != labels.end() ? entry->second : map.code_begin;
}

} // namespace

std::string shown_name(const Symbol& variable)
{
    return variable.scope.empty() ? variable.name : variable.scope + "." + variable.name;
}

const CallSite* ProgramMap::call_returning_to(std::uint32_t offset) const
{
    auto at = std::lower_bound(calls.begin(), calls.end(), offset,
                               [](const CallSite& c, std::uint32_t o) { return c.return_offset < o; });
    return at != calls.end() && at->return_offset == offset ? &*at : nullptr;
}

const RoutineCall* ProgramMap::routine_call_returning_to(std::uint32_t offset) const
{
    auto at = std::lower_bound(routine_calls.begin(), routine_calls.end(), offset,
                               [](const RoutineCall& c, std::uint32_t o) { return c.return_offset < o; });
    return at != routine_calls.end() && at->return_offset == offset ? &*at : nullptr;
}

const MappedNasLine* ProgramMap::nas_line_at(std::uint32_t offset) const
{
    auto after = std::upper_bound(nas_lines.begin(), nas_lines.end(), offset,
                                  [](std::uint32_t o, const MappedNasLine& l) { return o < l.offset; });
    return after == nas_lines.begin() || offset >= (after - 1)->end ? nullptr : &*(after - 1);
}

const MappedRoutine* ProgramMap::routine_at(std::uint32_t offset) const
{
    auto after = std::upper_bound(routines.begin(), routines.end(), offset,
                                  [](std::uint32_t o, const MappedRoutine& r) { return o < r.entry; });
    // No end is recorded for a routine, so there is no upper check here. Since the list holds
    // called routines alone, the bytes of an uncalled one count to the called one before it.
    return after == routines.begin() ? nullptr : &*(after - 1);
}

bool map_program(const Compilation& compilation, std::string_view listing, std::size_t image_size, ProgramMap& map,
                 std::string& error)
{
    map = ProgramMap{};
    // The limit of 65536 bytes also keeps the casts to 32 bits exact and leaves UINT32_MAX free to
    // mean "not placed" below. A failure after this point can leave the map partly filled.
    if (image_size == 0 || image_size > 0x10000) {
        error = "the image is empty or larger than a segment";
        return false;
    }
    std::vector<Placed> placed;
    const std::vector<ListingLine> lines = read_listing(listing);
    if (lines.empty()) {
        error = "the listing holds no line of NAS text";
        return false;
    }
    if (!place_lines(lines, image_size, placed, error))
        return false;

    const std::vector<long>& line_map = compilation.line_map;
    auto source_line_of = [&](long nas_line) {
        return nas_line >= 1 && static_cast<std::size_t>(nas_line) <= line_map.size()
                   ? line_map[static_cast<std::size_t>(nas_line - 1)]
                   : NO_SOURCE_LINE;
    };

    // Labels the map needs: variables' cells and procedures' entries.
    std::map<std::string, std::uint32_t, std::less<>> wanted;
    for (const Symbol& s : compilation.symbols)
        if (!s.label.empty())
            wanted.emplace(s.label, UINT32_MAX);

    map.line_of_byte.assign(image_size, NO_SOURCE_LINE);
    // Starts at the image's end so that the first line of source code lowers it through std::min.
    map.code_begin = static_cast<std::uint32_t>(image_size);
    std::vector<std::pair<std::size_t, std::string_view>> calls; // (line placed at, callee label)
    std::map<std::string_view, std::uint32_t> code_labels;       // "name:" outside source lines' code
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Placed& p = placed[i];
        const long line = source_line_of(p.line.nas_line);
        if (line != NO_SOURCE_LINE && p.end > p.begin) {
            // Continuations have ranges of their own under the same NAS line number, so each fills
            // its part. place_lines has kept all ranges within the image.
            std::fill(map.line_of_byte.begin() + p.begin, map.line_of_byte.begin() + p.end, line);
            map.code_begin = std::min(map.code_begin, p.begin);
            map.code_end = std::max(map.code_end, p.end);
        }
        std::size_t at = 0;
        const std::string_view first = next_word(p.line.text, at);
        if (first.empty())
            continue;
        // The first place found for a wanted label stands. Wanted labels are taken here with or
        // without a colon, so procedures do not reach code_labels at that point and are not taken
        // for runtime routines.
        if (auto label = wanted.find(first); label != wanted.end() && label->second == UINT32_MAX)
            label->second = p.begin;
        else if (same_letters(first, "CALL"))
            calls.emplace_back(i, next_word(p.line.text, at));
        else if (at < p.line.text.size() && p.line.text[at] == ':' && line == NO_SOURCE_LINE)
            code_labels.emplace(first, p.begin);
    }
    // No source line put bytes into the image, so the starting value is replaced to make the code
    // range empty.
    if (map.code_end == 0)
        map.code_begin = 0;
    map_lines_and_jumps(placed, map);

    std::map<std::string_view, std::size_t> procedure_of_label;
    for (const Symbol& s : compilation.symbols) {
        if (s.label.empty())
            continue;
        // The find cannot fail, since each symbol with a label was entered in `wanted` above.
        const std::uint32_t offset = wanted.find(s.label)->second;
        // UINT32_MAX is tested first, so adding 4 cannot wrap around. A variable's whole 4-byte
        // cell must lie in the image: in one of 100 bytes the last valid offset is 96.
        if (offset == UINT32_MAX || (s.kind == SymbolKind::Variable && offset + 4 > image_size)) {
            error = "the listing does not place '" + s.label + "' (" + s.name + ")";
            return false;
        }
        if (s.kind == SymbolKind::Procedure) {
            // The size before the push is the index the new procedure will have, which
            // CallSite::procedure stores.
            procedure_of_label[s.label] = map.procedures.size();
            map.procedures.push_back({s.name, offset});
        } else {
            map.variables.push_back({s.name, s.scope, shown_name(s), offset});
        }
    }
    for (const auto& [label, entry] : code_labels)
        for (const auto& call : calls)
            if (call.second == label) {
                map.routines.push_back({std::string(label), entry});
                break;
            }
    // code_labels is in name order, while routine_at searches by entry. The sort must also come
    // before the next loop, which stores indices into this list.
    std::sort(map.routines.begin(), map.routines.end(),
              [](const MappedRoutine& a, const MappedRoutine& b) { return a.entry < b.entry; });
    for (const auto& [i, callee] : calls) {
        const long nas_line = placed[i].line.nas_line;
        const auto procedure = procedure_of_label.find(callee);
        if (procedure != procedure_of_label.end()) {
            // The CALL pushes the address after itself, which is the end of its line's bytes: a
            // CALL at 20h that takes 3 bytes returns to 23h.
            map.calls.push_back({end_of_nas_line(placed, i), procedure->second, source_line_of(nas_line)});
            continue;
        }
        const std::string_view label = callee; // a lambda cannot name a structured binding in C++17
        const auto routine = std::find_if(map.routines.begin(), map.routines.end(),
                                          [label](const MappedRoutine& r) { return r.label == label; });
        // A callee that is neither a procedure nor a collected routine label, such as a register,
        // leaves no entry.
        if (routine == map.routines.end())
            continue;
        const std::vector<Position>& operators = compilation.operators;
        const Position op = nas_line >= 1 && static_cast<std::size_t>(nas_line) <= operators.size()
                                ? operators[static_cast<std::size_t>(nas_line - 1)]
                                : Position{};
        map.routine_calls.push_back({end_of_nas_line(placed, i),
                                     static_cast<std::size_t>(routine - map.routines.begin()), source_line_of(nas_line),
                                     op});
    }
    // Both call lists must be ordered by return offset, or the lower_bound lookups would miss
    // entries.
    std::sort(map.calls.begin(), map.calls.end(),
              [](const CallSite& a, const CallSite& b) { return a.return_offset < b.return_offset; });
    std::sort(map.routine_calls.begin(), map.routine_calls.end(),
              [](const RoutineCall& a, const RoutineCall& b) { return a.return_offset < b.return_offset; });
    return true;
}

} // namespace tavo
