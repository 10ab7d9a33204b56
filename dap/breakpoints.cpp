// Breakpoints: on source lines (moved to the nearest line with code), on
// NAS lines, on procedures, on instructions; their conditions, hit counts
// and logpoints; and the exception filters.
#include "session.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "arguments.h"
#include "machine/image.h"
#include "names.h"
#include "text.h"

namespace tavodap {

namespace {

constexpr std::size_t kMaxBreakpoints = 65536; // per request; beyond them the rest are refused
constexpr long long kNasSource = 1;            // the sourceReference of the NAS text

// Digits only, so signs and blanks are refused, and `value` is untouched on failure.
bool parse_number(const std::string& text, uint64_t& value)
{
    // Eighteen digits stay below 10^18, which fits 64 bits, so stoull cannot throw.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return true;
}

// "0x0105" or "261", moved by `offset`: a segment offset.
bool parse_address(const json& reference, long long offset, uint16_t& address)
{
    if (!reference.is_string())
        return false;
    const std::string text = reference;
    // A bare "0x" is too short to count as hexadecimal; it is then read as decimal and refused for
    // its 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    // The range is tested after the offset is added: "0x0105" with -5 gives 0x0100, while "0" with
    // -1 is refused.
    const long long value = std::stoll(digits, nullptr, hex ? 16 : 10) + offset;
    if (value < 0 || value > 0xFFFF)
        return false;
    address = static_cast<uint16_t>(value);
    return true;
}

// Leaves `into` in ascending order without duplicates, whatever order it came in; an empty `more`
// therefore just sorts and cleans the list.
void sorted_union(std::vector<uint16_t>& into, const std::vector<uint16_t>& more)
{
    into.insert(into.end(), more.begin(), more.end());
    std::sort(into.begin(), into.end());
    into.erase(std::unique(into.begin(), into.end()), into.end());
}

} // namespace

bool parse_memory_reference(const json& reference, long long offset, uint16_t& address)
{
    return parse_address(reference, offset, address);
}

// Reads an optional operator and then a number, with blanks allowed around both: ">= 3" gives op
// 'g' and count 3, a plain "3" gives '='.
bool HitCondition::parse(const std::string& text, std::string& error)
{
    std::string rest = text;
    rest.erase(0, rest.find_first_not_of(" \t"));
    // On an empty string the search gives npos, and npos + 1 wraps to 0, so the erase does
    // nothing.
    rest.erase(rest.find_last_not_of(" \t") + 1);
    op = '=';
    // The two-character operators are tried first; otherwise ">=3" would be taken as '>' and leave
    // "=3", which is no number.
    if (rest.rfind(">=", 0) == 0 || rest.rfind("<=", 0) == 0 || rest.rfind("==", 0) == 0) {
        op = rest[0] == '>' ? 'g' : rest[0] == '<' ? 'l' : '=';
        rest.erase(0, 2);
    } else if (!rest.empty() && std::strchr("><%=", rest[0]) != nullptr) {
        op = rest[0];
        rest.erase(0, 1);
    }
    rest.erase(0, rest.find_first_not_of(" \t"));
    // "% 0" is refused here because holds() divides by the count.
    if (!parse_number(rest, count) || (op == '%' && count == 0)) {
        error = "a hit count is a number, or one after ==, >, >=, <, <= or % (every N-th hit): '" + text + "'";
        op = 0;
        return false;
    }
    return true;
}

// `hits` includes the present hit, so it starts at 1: with count 3, '=' holds on the third hit
// alone, 'g' from the third on, and '%' on 3, 6, 9. An op of 0, left by a failed parse, lets every
// hit through.
bool HitCondition::holds(uint64_t hits) const
{
    switch (op) {
    case '=': return hits == count;
    case '>': return hits > count;
    case 'g': return hits >= count;
    case '<': return hits < count;
    case 'l': return hits <= count;
    case '%': return hits % count == 0;
    default: return true;
    }
}

Breakpoint Session::make_breakpoint(Breakpoint::Kind kind, const json& fields)
{
    Breakpoint bp;
    bp.kind = kind;
    // The id stays with the breakpoint when it is placed again; apply_breakpoints finds its old
    // hit count by it.
    bp.id = next_breakpoint_id_++;
    // The client's fields are kept so that place() can run again for another program. Anything but
    // an object becomes an empty one, since json's value() throws on other kinds.
    bp.request = fields.is_object() ? fields : json::object();
    place(bp);
    return bp;
}

// Where the breakpoint goes in the program as it is now, and what its
// expressions stand for there.
void Session::place(Breakpoint& bp)
{
    bp.verified = false;
    bp.offsets.clear();
    bp.hit_count = 0;
    bp.message.clear();
    const json& fields = bp.request;
    // Not an error for good: place_all_again places the breakpoint once there is a program.
    if (!program_) {
        bp.message = "the program is not launched yet";
        bp.line = static_cast<long>(integer_field(fields, "line"));
        return;
    }
    switch (bp.kind) {
    case Breakpoint::Kind::kSource: {
        const long asked = static_cast<long>(integer_field(fields, "line"));
        bp.line = lines_start_at_1_ ? asked : asked + 1;
        if (!program_->has_source) {
            bp.message = "the program has no source";
            return;
        }
        const long line = places_->line_for_breakpoint(bp.line);
        if (line == 0) {
            bp.message = "no line of the program has code";
            return;
        }
        bp.line = line;
        bp.offsets = places_->entries_of(line);
        break;
    }
    case Breakpoint::Kind::kNas: {
        const long asked = static_cast<long>(integer_field(fields, "line"));
        bp.line = lines_start_at_1_ ? asked : asked + 1;
        const auto& lines = program_->map.nas_lines;
        // Takes the first listed line whose number is not below the one asked, so a breakpoint on
        // a line without bytes moves down.
        const auto at =
            std::find_if(lines.begin(), lines.end(), [&](const tavo::MappedNasLine& l) { return l.number >= bp.line; });
        if (!program_->has_nas || at == lines.end()) {
            bp.message = "no NAS line from here on puts bytes into the program";
            return;
        }
        bp.line = at->number;
        // The map counts offsets from the start of the program's image; the machine's addresses
        // are higher by the load offset.
        bp.offsets = {static_cast<uint16_t>(at->offset + tavorun::kLoadOffset)};
        break;
    }
    case Breakpoint::Kind::kFunction: {
        const std::string name = text_field(fields, "name");
        const int procedure = program_->has_source ? places_->procedure_named(name) : -1;
        if (procedure < 0) {
            bp.message = "no procedure is named '" + name + "'";
            return;
        }
        bp.offsets = {places_->entry_of(procedure)};
        bp.line = places_->line_at(bp.offsets[0]);
        break;
    }
    case Breakpoint::Kind::kInstruction: {
        uint16_t address = 0;
        const long long offset = integer_field(fields, "offset");
        // A missing reference becomes a null value, which parse_address refuses as not a string.
        if (!parse_address(fields.value("instructionReference", json()), offset, address)) {
            bp.message = "an instruction is named by its address, such as 0x0105";
            return;
        }
        // The address must be the very start of a mapped line: finding a line is not enough, its
        // own offset must match too. Addresses below the load offset are ruled out first because
        // the unsigned subtraction would wrap. Without a NAS map any 16-bit address is accepted.
        if (program_->has_nas && (address < tavorun::kLoadOffset ||
                                  program_->map.nas_line_at(uint32_t{address} - tavorun::kLoadOffset) == nullptr ||
                                  program_->map.nas_line_at(uint32_t{address} - tavorun::kLoadOffset)->offset !=
                                      uint32_t{address} - tavorun::kLoadOffset)) {
            bp.message = "no instruction of the program starts at this address";
            return;
        }
        bp.offsets = {address};
        bp.line = places_->line_at(address);
        break;
    }
    }
    // Reads the first offset, so each case that reaches this point must have left at least one.
    // The owner decides which procedure's names the expressions see; code that belongs to none
    // counts as the main program's.
    bp.owner = places_->owner_of(bp.offsets[0]);
    if (bp.owner == kNoOwner)
        bp.owner = kMainProgram;
    // Set before the expressions are read, since read_conditions takes it back when one of them is
    // wrong.
    bp.verified = true;
    read_conditions(bp);
}

// The condition, the hit count and the logpoint's message, bound to the
// names at the breakpoint's place; one that cannot be read leaves the
// breakpoint unverified, saying why.
void Session::read_conditions(Breakpoint& bp)
{
    const json& fields = bp.request;
    // Expressions are bound once, here, to the names visible at the breakpoint's place; a hit then
    // only has to load the operands.
    auto resolve = [this, owner = bp.owner](const std::string& name, Operand& operand, std::string& error) {
        return resolve_name(*program_, owner, name, operand, error);
    };
    std::string error, bytes, bad;
    const std::string condition = text_field(fields, "condition");
    // A condition of nothing but blanks counts as none.
    bp.has_condition = condition.find_first_not_of(" \t") != std::string::npos;
    if (bp.has_condition && (!bp.condition.parse(condition, true, error) || !bp.condition.bind(resolve, error))) {
        // The offsets stay, but apply_breakpoints passes over whatever is not verified, so the
        // program does not stop here.
        bp.verified = false;
        bp.message = "the condition " + condition + ": " + error;
        return;
    }
    const std::string hits = text_field(fields, "hitCondition");
    // Cleared first, so that placing again does not keep a count condition from an earlier
    // reading.
    bp.hits = HitCondition{};
    if (hits.find_first_not_of(" \t") != std::string::npos && !bp.hits.parse(hits, error)) {
        bp.verified = false;
        bp.message = error;
        return;
    }
    bp.log.clear();
    bp.logpoint = fields.contains("logMessage") && fields["logMessage"].is_string();
    const std::string message = text_field(fields, "logMessage");
    // Cuts the message into literal text and expressions in braces. "x={x}!" gives the text "x=",
    // the expression "x" and the text "!".
    for (std::size_t at = 0; at < message.size();) {
        const std::size_t open = message.find('{', at);
        const std::size_t close = open == std::string::npos ? open : message.find('}', open);
        // No brace opens from here on, or one opens and is not closed: the rest is literal text,
        // brace included.
        if (close == std::string::npos) {
            bp.log.push_back({message.substr(at), false, {}, ""});
            break;
        }
        if (open > at)
            bp.log.push_back({message.substr(at, open - at), false, {}, ""});
        Breakpoint::LogPart part{message.substr(open + 1, close - open - 1), true, {}, ""};
        if (!part.expression.parse(part.text, false, error) || !part.expression.bind(resolve, error)) {
            bp.verified = false;
            bp.message = "the logpoint's {" + part.text + "}: " + error;
            return;
        }
        bp.log.push_back(std::move(part));
        at = close + 1;
    }
}

json Session::breakpoint_json(const Breakpoint& bp) const
{
    json out = {{"id", bp.id}, {"verified", bp.verified}};
    // The message can quote text from the client or the program, and nlohmann's dump throws by
    // default on a string that is not valid UTF-8.
    if (!bp.message.empty())
        out["message"] = bytes_to_utf8(bp.message);
    // place() leaves the line as it was when an instruction's address is refused, so such a line
    // says nothing about the breakpoint.
    const bool shows_line = bp.line > 0 && (bp.kind != Breakpoint::Kind::kInstruction || bp.verified);
    if (shows_line)
        out["line"] = lines_start_at_1_ ? bp.line : bp.line - 1;
    if (program_ && bp.kind == Breakpoint::Kind::kNas)
        out["source"] = nas_source_json();
    else if (program_ && program_->has_source && shows_line)
        out["source"] = source_json();
    if (!bp.offsets.empty()) {
        // "0x", four digits and the closing zero take 7 bytes; a 16-bit offset never needs more
        // digits.
        char address[8];
        std::snprintf(address, sizeof address, "0x%04X", bp.offsets[0]);
        out["instructionReference"] = address;
    }
    return out;
}

// The request carries the full set for one source, so the kept list is replaced, not added to.
// Each entry gets an answer in the order asked, even where it is refused.
void Session::on_set_breakpoints(const json& request)
{
    const json args = request.value("arguments", json::object());
    const json source = args.value("source", json::object());
    std::vector<json> requested;
    if (args.contains("breakpoints") && args["breakpoints"].is_array()) {
        for (const json& fields : args["breakpoints"])
            requested.push_back(fields);
    } else if (args.contains("lines") && args["lines"].is_array()) {
        // Bare line numbers are wrapped as breakpoint objects, so both forms take the same way
        // below.
        for (const json& line : args["lines"])
            requested.push_back({{"line", line}});
    }
    const bool nas = integer_field(source, "sourceReference") == kNasSource;
    const std::string path = text_field(source, "path");
    std::string other;
    if (!nas && program_) {
        // The comparison by file accepts other spellings of the same path. With an error code it
        // returns false instead of throwing when a file cannot be found, and then equal text is
        // enough.
        std::error_code unused;
        const bool ours =
            program_->has_source && !path.empty() &&
            (std::filesystem::equivalent(path, program_->compiled.path, unused) || path == program_->compiled.path);
        if (!ours)
            other = program_->has_source ? "not the program being debugged (" +
                                               std::filesystem::path(program_->compiled.path).filename().string() + ")"
                                         : "the program has no source";
    }
    std::vector<Breakpoint> placed;
    json answer = json::array();
    for (std::size_t i = 0; i < requested.size(); ++i) {
        Breakpoint bp = make_breakpoint(nas ? Breakpoint::Kind::kNas : Breakpoint::Kind::kSource, requested[i]);
        // Overrides what place() found: the line may well have code in our program, but the
        // request was for another file or past the limit.
        if (!other.empty() || i >= kMaxBreakpoints) {
            bp.verified = false;
            bp.offsets.clear();
            bp.message = i >= kMaxBreakpoints ? "more than 65536 breakpoints in one file" : other;
        }
        answer.push_back(breakpoint_json(bp));
        if (other.empty())
            placed.push_back(std::move(bp));
    }
    // Breakpoints of another file are answered, not kept: they never stop.
    if (other.empty())
        (nas ? nas_breakpoints_ : source_breakpoints_) = std::move(placed);
    breakpoints_changed();
    respond(request, {{"breakpoints", answer}});
}

// The whole list of breakpoints of one kind, replaced.
void Session::set_breakpoints(const json& request, Breakpoint::Kind kind, std::vector<Breakpoint>& list)
{
    const json args = request.value("arguments", json::object());
    // The old breakpoints go even when the request names none; an empty request is how a client
    // removes them.
    list.clear();
    json answer = json::array();
    if (args.contains("breakpoints") && args["breakpoints"].is_array())
        for (const json& fields : args["breakpoints"]) {
            if (list.size() >= kMaxBreakpoints)
                break;
            list.push_back(make_breakpoint(kind, fields));
            answer.push_back(breakpoint_json(list.back()));
        }
    breakpoints_changed();
    respond(request, {{"breakpoints", answer}});
}

void Session::on_set_function_breakpoints(const json& request)
{
    set_breakpoints(request, Breakpoint::Kind::kFunction, function_breakpoints_);
}

void Session::on_set_instruction_breakpoints(const json& request)
{
    set_breakpoints(request, Breakpoint::Kind::kInstruction, instruction_breakpoints_);
}

// Both ways of naming filters are gathered into one list, and both flags are set from it, so a
// filter the client leaves out is switched off.
void Session::on_set_exception_breakpoints(const json& request)
{
    const json args = request.value("arguments", json::object());
    std::vector<std::string> filters;
    if (args.contains("filters") && args["filters"].is_array())
        for (const json& f : args["filters"])
            if (f.is_string())
                filters.push_back(f);
    if (args.contains("filterOptions") && args["filterOptions"].is_array())
        for (const json& f : args["filterOptions"])
            if (f.is_object() && f.value("filterId", json()).is_string())
                filters.push_back(f["filterId"]);
    auto wanted = [&](const char* name) { return std::find(filters.begin(), filters.end(), name) != filters.end(); };
    break_on_divide_ = wanted("divide");
    break_on_time_limit_ = wanted("timeLimit");
    json answer = json::array();
    // One answer for each name gathered, `filters` first and then `filterOptions`; an unknown name
    // is answered as unverified.
    for (const std::string& f : filters)
        answer.push_back({{"verified", f == "divide" || f == "timeLimit"}});
    respond(request, {{"breakpoints", answer}});
}

void Session::on_breakpoint_locations(const json& request)
{
    const json args = request.value("arguments", json::object());
    json found = json::array();
    if (program_ && program_->has_source && has_integer(args, "line")) {
        const long shift = lines_start_at_1_ ? 0 : 1;
        const long first = static_cast<long>(integer_field(args, "line")) + shift;
        // The default is the first line in the client's own counting, so adding the shift gives
        // `first` again and a single line is searched.
        const long last = static_cast<long>(integer_field(args, "endLine", first - shift)) + shift;
        // The cap keeps a huge end line from turning into an endless search.
        for (long line : places_->lines_with_code(first, std::min(last, first + 100000)))
            found.push_back({{"line", line - shift}});
    }
    respond(request, {{"breakpoints", found}});
}

// A new program (a launch, a restart): every breakpoint is placed again.
void Session::place_all_again()
{
    for (std::vector<Breakpoint>* list :
         {&source_breakpoints_, &nas_breakpoints_, &function_breakpoints_, &instruction_breakpoints_})
        for (Breakpoint& bp : *list) {
            place(bp);
            // No request asks for these new places, so the client learns of them by an event.
            send_event("breakpoint", {{"reason", "changed"}, {"breakpoint", breakpoint_json(bp)}});
        }
    breakpoints_changed();
}

// Only marks the change: the tables are in use by the run's thread while a piece runs, so
// apply_breakpoints rebuilds them between pieces.
void Session::breakpoints_changed()
{
    breakpoints_dirty_ = true;
    if (state_ != State::kRunning || !run_)
        return;
    // The running piece's hooks are the machine's until it stops: it stops
    // at its next pause point, takes the new ones and goes on.
    reconfigure_wanted_ = true;
    // Without source there are no pause points among the stop offsets, so the run would not come
    // to a stop by itself and has to be interrupted.
    if (!program_->has_source)
        run_->interrupt();
}

// While no piece runs: the breakpoints the run uses, and the offsets each
// kind of piece stops at. The counts of hits go on for the breakpoints that
// stay.
void Session::apply_breakpoints()
{
    breakpoints_dirty_ = false;
    reconfigure_wanted_ = false;
    std::vector<Breakpoint*> asked;
    for (std::vector<Breakpoint>* list :
         {&source_breakpoints_, &nas_breakpoints_, &function_breakpoints_, &instruction_breakpoints_})
        for (Breakpoint& bp : *list) {
            // hit() counts on the active copies, not on the lists, so the counts are fetched back
            // by id before those copies are thrown away.
            for (const Breakpoint& used : active_breakpoints_)
                if (used.id == bp.id)
                    bp.hit_count = used.hit_count;
            if (bp.verified)
                asked.push_back(&bp);
        }
    // Only the flags set last time are cleared, found through the old map; this must come before
    // the map is emptied.
    for (const auto& [offset, unused] : breakpoints_at_)
        has_breakpoint_[offset] = false;
    breakpoints_at_.clear();
    active_breakpoints_.clear();
    // breakpoints_at_ keeps pointers to the elements, so the vector must not grow beyond this
    // reserve while it is filled.
    active_breakpoints_.reserve(asked.size());
    std::vector<uint16_t> at;
    for (const Breakpoint* bp : asked) {
        active_breakpoints_.push_back(*bp);
        for (uint16_t offset : bp->offsets) {
            breakpoints_at_[offset].push_back(&active_breakpoints_.back());
            has_breakpoint_[offset] = true;
            at.push_back(offset);
        }
    }
    // All three lists start from the breakpoints. With source, continuing adds the pause points,
    // the entry list adds the line entries, and stepping adds entries, return sites and pause
    // points.
    continue_offsets_ = at;
    entry_offsets_ = at;
    step_offsets_ = at;
    if (places_ && program_->has_source) {
        sorted_union(continue_offsets_, places_->pause_points());
        sorted_union(entry_offsets_, places_->entries());
        sorted_union(step_offsets_, places_->entries());
        sorted_union(step_offsets_, places_->return_sites());
        sorted_union(step_offsets_, places_->pause_points());
    } else {
        // Nothing to add, but the lists still have to be sorted and free of duplicates, as two
        // breakpoints may share an offset.
        for (std::vector<uint16_t>* offsets : {&continue_offsets_, &entry_offsets_, &step_offsets_})
            sorted_union(*offsets, {});
    }
}

// On the run's thread.
bool Session::breakpoints_stop(uint16_t offset)
{
    // Many stops are at pause points or line entries without a breakpoint; the flag settles those
    // without a map lookup.
    if (!has_breakpoint_[offset])
        return false;
    const auto found = breakpoints_at_.find(offset);
    if (found == breakpoints_at_.end())
        return false;
    bool stop = false;
    // The loop does not end at the first that stops: each breakpoint here must count its hit,
    // write its log and be named in the cause.
    for (Breakpoint* bp : found->second)
        if (hit(*bp)) {
            stop = true;
            cause_.breakpoints.push_back(bp->id);
        }
    // A failed condition keeps its own kind, so that its error text is what gets reported.
    if (stop && cause_.kind != Cause::Kind::kConditionFailed)
        cause_.kind = Cause::Kind::kBreakpoint;
    return stop;
}

// The order is condition, count, log. Only passes where the condition is true are counted: with
// the condition "i > 5" and a hit count of 3, the stop comes the third time i is above 5. A
// logpoint writes its message and lets the run go on.
bool Session::hit(Breakpoint& bp)
{
    auto load = [this](const Operand& operand, int32_t& value) { return load_operand(operand, value); };
    if (bp.has_condition) {
        int32_t value = 0;
        std::string error;
        if (!bp.condition.evaluate(load, value, error)) {
            cause_.kind = Cause::Kind::kConditionFailed;
            cause_.text = "the condition " + bp.condition.text() + " cannot be computed: " + error;
            return true; // a condition that fails stops, so that it is seen
        }
        if (value == 0)
            return false;
    }
    ++bp.hit_count;
    if (!bp.hits.holds(bp.hit_count))
        return false;
    if (!bp.logpoint)
        return true;
    run_->pc().console().flush(); // the program's output up to here comes first
    queue_output("console", log_message(bp) + "\n");
    return false;
}

std::string Session::log_message(Breakpoint& bp)
{
    auto load = [this](const Operand& operand, int32_t& value) { return load_operand(operand, value); };
    std::string text;
    for (const Breakpoint::LogPart& part : bp.log) {
        if (!part.value) {
            text += part.text;
            continue;
        }
        int32_t value = 0;
        std::string error;
        // An expression that fails puts its error in braces in the text, and the rest of the
        // message is still written.
        text += part.expression.evaluate(load, value, error) ? std::to_string(value) : "{" + error + "}";
    }
    return text;
}

} // namespace tavodap
