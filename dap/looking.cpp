// Looking inside the stopped program: threads, the stack, scopes and
// variables (and setting them), evaluate, the sources, disassembly, memory
// and the exception.
#include "session.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "arguments.h"
#include "library/hints.h"
#include "library/source_text.h"
#include "machine/image.h"
#include "names.h"
#include "text.h"

namespace tavodap {

namespace {

constexpr long long kNasSource = 1; // the sourceReference of the NAS text
// Frame ids start at 1, so the smallest reference is 4 and none is 0, the value replies use for
// "no children". Frame 2's registers get 2 * 4 + 3 = 11, and 11 / 4 and 11 % 4 give frame and
// scope back. A fifth scope would need a larger kScopes.
constexpr int kScopes = 4;          // a frame's variablesReference: frame id * kScopes + scope
enum Scope { kLocals = 0, kGlobals = 1, kConstants = 2, kRegisters = 3 };
constexpr long long kMaxInstructions = 10000; // asked for at once
constexpr long long kMaxMemory = 65536;

// Pads to four digits, so 0x105 reads 0x0105. A larger offset widens the text instead of being
// cut, and even eight digits with the prefix and the terminator fit in the 12 characters.
std::string hex_address(uint32_t offset)
{
    char text[12];
    std::snprintf(text, sizeof text, "0x%04X", offset);
    return text;
}

// Turns three bytes into four digits of six bits and pads the last group with '='. The single byte
// 0x4D makes the chunk 0x4D0000, whose first two digits are 19 and 16, so the result is "TQ==".
// Empty input gives an empty string.
std::string base64(const uint8_t* data, std::size_t size)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < size; i += 3) {
        // The size checks keep the last group from reading past the data; a missing byte counts as
        // zero bits here and becomes '=' below.
        const uint32_t chunk = uint32_t{data[i]} << 16 | (i + 1 < size ? uint32_t{data[i + 1]} << 8 : 0) |
                               (i + 2 < size ? data[i + 2] : 0);
        out += kDigits[chunk >> 18 & 63];
        out += kDigits[chunk >> 12 & 63];
        out += i + 1 < size ? kDigits[chunk >> 6 & 63] : '=';
        out += i + 2 < size ? kDigits[chunk & 63] : '=';
    }
    return out;
}

// The pointer leads into the caller's own struct, so a write through it changes nothing in the
// machine until set_registers is called. The order must match kRegisterNames, as callers use one
// index for both; the index is not checked and must be 0 to 9.
uint32_t* register_slot(tavorun::CpuRegisters& r, int index)
{
    uint32_t* slots[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp, &r.esp, &r.eip, &r.eflags};
    return slots[index];
}

} // namespace

// --- helpers ----------------------------------------------------------------------

json Session::source_json() const
{
    return {{"name", bytes_to_utf8(std::filesystem::path(program_->compiled.path).filename().string())},
            {"path", bytes_to_utf8(program_->compiled.path)}};
}

json Session::nas_source_json() const
{
    // The NAS text has no path to open, so the client gets a reference and asks for the content
    // through on_source.
    return {{"name", bytes_to_utf8(program_->nas_name())},
            {"sourceReference", kNasSource},
            {"origin", "the NAS text the compiler wrote"}};
}

// Decimal keeps the sign; hex shows the bit pattern. With 8 digits -1 becomes 0xFFFFFFFF, with 4
// digits it is first cut to 16 bits and becomes 0xFFFF, since the width in the format pads but
// does not shorten.
std::string Session::formatted(int32_t value, bool hex, int digits) const
{
    if (!hex)
        return std::to_string(value);
    char text[16];
    const uint32_t bits = digits >= 8 ? static_cast<uint32_t>(value) : static_cast<uint32_t>(value) & 0xFFFF;
    std::snprintf(text, sizeof text, "0x%0*X", digits, bits);
    return text;
}

bool Session::load_operand(const Operand& operand, int32_t& value) const
{
    // Without a run there is no machine to read, so just a plain number has a value. The comma
    // expression stores it and yields true.
    if (!run_)
        return operand.kind == Operand::Kind::kNumber && ((value = operand.number), true);
    tavorun::Machine& machine = run_->machine();
    switch (operand.kind) {
    case Operand::Kind::kNumber: value = operand.number; return true;
    case Operand::Kind::kCell: {
        uint8_t cell[4];
        if (!machine.read_memory(operand.cell, cell, 4))
            return false;
        // Cells hold 32 bits with the low byte first: the bytes 2C 01 00 00 give 300 and four FF
        // bytes give -1. The bytes are joined unsigned so that no shift reaches a sign bit.
        value = static_cast<int32_t>(uint32_t{cell[0]} | uint32_t{cell[1]} << 8 | uint32_t{cell[2]} << 16 |
                                     uint32_t{cell[3]} << 24);
        return true;
    }
    case Operand::Kind::kCursorColumn: value = run_->pc().screen().cursor().column; return true;
    case Operand::Kind::kCursorRow: value = run_->pc().screen().cursor().row; return true;
    case Operand::Kind::kRegister: {
        tavorun::CpuRegisters r = machine.registers();
        value = static_cast<int32_t>(*register_slot(r, operand.reg) & (operand.reg == 8 ? 0xFFFF : 0xFFFFFFFF));
        return true;
    }
    }
    return false;
}

// Works in three steps, each of which can end it with false: parse the text, bind its names to
// operands as seen from owner, then evaluate by loading those operands. A caller that needs to
// know what kind of expression it was passes parsed and inspects it afterwards.
bool Session::compute(const std::string& text, int owner, bool condition, int32_t& value, std::string& error,
                      Expression* parsed) const
{
    Expression local;
    Expression& e = parsed != nullptr ? *parsed : local;
    if (!e.parse(text, condition, error))
        return false;
    // Names are bound just while the program is stopped, because their values come from the
    // machine's memory and registers. The checks run in this order so that the message names the
    // first obstacle.
    auto resolve = [this, owner](const std::string& name, Operand& operand, std::string& why) {
        if (!program_) {
            why = "no program is launched";
            return false;
        }
        if (state_ != State::kStopped) {
            why = state_ == State::kRunning ? "the program is running: its variables are read when it stops"
                                            : "the program is not running";
            return false;
        }
        return resolve_name(*program_, owner, name, operand, why);
    };
    if (!e.bind(resolve, error))
        return false;
    return e.evaluate([this](const Operand& o, int32_t& v) { return load_operand(o, v); }, value, error);
}

// Builds the stack with the innermost frame first and keeps it until frames_ready_ is cleared. A
// frame's id is its index plus one, so ids and the references made from them hold for one build of
// the list.
const std::vector<Session::Frame>& Session::frames()
{
    if (frames_ready_)
        return frames_;
    frames_.clear();
    // Set before the early return, so an empty list is kept too. Code that changes the registers
    // or the state has to clear the flag, or the old stack is shown again.
    frames_ready_ = true;
    if (!run_ || state_ != State::kStopped)
        return frames_;
    const tavorun::Machine& machine = run_->machine();
    // Code addresses are 16-bit offsets in the segment, so the upper half of EIP is dropped.
    const uint16_t ip = static_cast<uint16_t>(machine.registers().eip);
    // The map counts from the start of the image, the IP from the start of the segment. An IP
    // below the load offset must be caught first, as the unsigned subtraction would wrap round to
    // a huge offset.
    const tavo::MappedNasLine* nas =
        ip >= tavorun::kLoadOffset ? program_->map.nas_line_at(uint32_t{ip} - tavorun::kLoadOffset) : nullptr;
    if (!program_->has_source) {
        frames_.push_back({kMainProgram, nas != nullptr ? nas->number : 0, ip, true});
        return frames_;
    }
    const std::vector<ActiveCall> calls = active_calls(*program_, *places_, machine);
    const int owner = calls.empty() ? kMainProgram : calls.back().procedure;
    // A machine frame goes on top when the user steps by instruction or the IP lies outside the
    // source's code. The source frame still follows it, so the stack then has one frame more than
    // calls plus one.
    if ((instruction_view_ || !places_->in_source_code(ip)) && nas != nullptr)
        frames_.push_back({owner, nas->number, ip, true});
    // Outside the source's code the IP has no line of its own, so the last known source line
    // stands in.
    frames_.push_back({owner, places_->in_source_code(ip) ? places_->line_at(ip) : last_line_, ip, false});
    // A call's line and return site lie in its caller, so each is paired with the procedure of the
    // call before it. If the main program calls A and A calls B, the frame above is B's; i = 1
    // adds A at the line calling B, and i = 0 adds the main program at the line calling A. The
    // test comes before the decrement, so the unsigned index stops at 0.
    for (std::size_t i = calls.size(); i-- > 0;)
        frames_.push_back({i == 0 ? kMainProgram : calls[i - 1].procedure, calls[i].line, calls[i].return_site, false});
    return frames_;
}

// Gives nullptr for 0, negative and too large ids. The pointer leads into frames_ and must not be
// kept across a rebuild of the list.
const Session::Frame* Session::frame_by_id(long long id)
{
    const std::vector<Frame>& all = frames();
    return id >= 1 && static_cast<std::size_t>(id) <= all.size() ? &all[static_cast<std::size_t>(id - 1)] : nullptr;
}

// --- requests ---------------------------------------------------------------------

void Session::on_threads(const json& request)
{
    json threads = json::array();
    // The program is one thread with the fixed id 1; while the session is idle the list is empty,
    // which is still a successful reply.
    if (program_ && state_ != State::kIdle)
        threads.push_back({{"id", 1}, {"name", bytes_to_utf8(program_->name)}});
    respond(request, {{"threads", threads}});
}

void Session::on_stack_trace(const json& request)
{
    if (!stopped_or_fail(request))
        return;
    const json args = request.value("arguments", json::object());
    const std::vector<Frame>& all = frames();
    const long long start = std::max(0LL, integer_field(args, "startFrame"));
    const long long levels = integer_field(args, "levels");
    json out = json::array();
    // A levels value of zero or less means the rest of the stack. With startFrame 1 and levels 2,
    // a stack of five gives the frames with ids 2 and 3.
    for (long long i = start; i < static_cast<long long>(all.size()) && (levels <= 0 || i < start + levels); ++i) {
        const Frame& f = all[static_cast<std::size_t>(i)];
        json frame = {{"id", i + 1}, {"instructionPointerReference", hex_address(f.ip)}};
        // Lines and columns count from 1 in here; a client that counts from 0 gets one less.
        const long line_base = lines_start_at_1_ ? 0 : 1, column_base = columns_start_at_1_ ? 0 : 1;
        long column = 1;
        if (f.machine) {
            frame["name"] = bytes_to_utf8(program_->has_nas ? program_->nas_text(f.line) : hex_address(f.ip));
            if (program_->has_nas)
                frame["source"] = nas_source_json();
            // Not stepped to by instruction (an exception in the runtime
            // library): the editor shows the source line below it first.
            if (program_->has_nas && program_->has_source && !instruction_view_)
                frame["source"]["presentationHint"] = "deemphasize";
        } else {
            frame["name"] = bytes_to_utf8(
                f.owner >= 0 ? program_->map.procedures[static_cast<std::size_t>(f.owner)].name : program_->name);
            frame["source"] = source_json();
            std::string_view text;
            if (tavo::find_source_line(program_->compiled.source, f.line, text)) {
                // Points the column at the statement rather than its indent: two leading blanks
                // give column 3. A tab counts as one character, and a blank line gives 1.
                const std::size_t first = text.find_first_not_of(" \t");
                column = first == std::string_view::npos ? 1 : static_cast<long>(first) + 1;
            }
        }
        frame["line"] = f.line > 0 ? f.line - line_base : 0;
        frame["column"] = column - column_base;
        if (f.line == 0)
            frame["presentationHint"] = "subtle";
        out.push_back(frame);
    }
    // The total is that of the whole stack, not of the slice sent, so the client can ask for the
    // remaining frames.
    respond(request, {{"stackFrames", out}, {"totalFrames", all.size()}});
}

void Session::on_scopes(const json& request)
{
    if (!stopped_or_fail(request))
        return;
    const json args = request.value("arguments", json::object());
    const long long id = integer_field(args, "frameId");
    const Frame* frame = frame_by_id(id);
    if (frame == nullptr) {
        fail(request, "no frame has the id " + std::to_string(id));
        return;
    }
    json scopes = json::array();
    // Packs the frame id and the scope into one number, which on_variables and on_set_variable
    // split again with kScopes.
    auto scope = [&](const char* name, int kind, std::size_t count, const char* hint) {
        json s = {{"name", name},
                  {"variablesReference", id * kScopes + kind},
                  {"namedVariables", count},
                  {"expensive", false}};
        if (hint != nullptr)
            s["presentationHint"] = hint;
        scopes.push_back(s);
    };
    // The main program has a negative owner and no locals of its own; its variables appear under
    // Globals.
    if (frame->owner >= 0)
        scope("Locals", kLocals, local_variables(*program_, frame->owner).size(), "locals");
    if (program_->has_source) {
        scope("Globals", kGlobals, global_variables(*program_).size(), nullptr);
        // The count depends on the frame, as a procedure's own names hide global constants. A
        // scope without constants is left out.
        const std::size_t constants = constants_in_scope(*program_, frame->owner).size();
        if (constants > 0)
            scope("Constants", kConstants, constants, nullptr);
    }
    // The count must equal the number of registers that register_slot and the loop in on_variables
    // cover.
    scope("Registers", kRegisters, 10, "registers");
    respond(request, {{"scopes", scopes}});
}

void Session::on_variables(const json& request)
{
    if (!stopped_or_fail(request))
        return;
    const json args = request.value("arguments", json::object());
    const long long reference = integer_field(args, "variablesReference");
    // Undoes the packing of on_scopes: reference 6 is frame 6 / 4 = 1 and scope 6 % 4 = 2, its
    // constants.
    const Frame* frame = frame_by_id(reference / kScopes);
    if (frame == nullptr || reference <= 0) {
        fail(request, "no variables have the reference " + std::to_string(reference));
        return;
    }
    // Compared as a JSON value instead of being converted, so a hex member that is not a boolean
    // counts as false and does not throw.
    const bool hex = args.value("format", json::object()).value("hex", json(false)) == true;
    json variables = json::array();
    const int kind = static_cast<int>(reference % kScopes);
    if (kind == kRegisters) {
        tavorun::CpuRegisters r = run_->machine().registers();
        for (int i = 0; i < 10; ++i) {
            const bool narrow = i >= 8; // IP and FLAGS
            const uint32_t bits = *register_slot(r, i) & (narrow ? 0xFFFF : 0xFFFFFFFF);
            variables.push_back({{"name", kRegisterNames[i]},
                                 {"value", formatted(static_cast<int32_t>(bits), hex, narrow ? 4 : 8)},
                                 {"evaluateName", kRegisterNames[i]},
                                 {"variablesReference", 0}});
        }
    } else {
        const std::vector<ShownName> names = kind == kLocals    ? local_variables(*program_, frame->owner)
                                             : kind == kGlobals ? global_variables(*program_)
                                                                : constants_in_scope(*program_, frame->owner);
        for (const ShownName& n : names) {
            int32_t value = n.value;
            Operand cell;
            cell.kind = Operand::Kind::kCell;
            cell.cell = n.cell;
            // A constant brings its value from the symbol table and has no cell, so just variables
            // are read from memory.
            if (!n.constant)
                load_operand(cell, value);
            json v = {{"name", bytes_to_utf8(n.name)}, {"value", formatted(value, hex)}, {"variablesReference", 0}};
            if (n.constant) {
                v["presentationHint"] = {{"kind", "property"}, {"attributes", {"constant", "readOnly"}}};
            } else {
                v["memoryReference"] = hex_address(n.cell);
                // A local is named with its procedure, such as P.X, which resolve_name finds
                // whichever frame is selected later. The owner is a valid index here, because a
                // negative one gives no locals and the loop does not run.
                v["evaluateName"] = bytes_to_utf8(
                    kind == kLocals
                        ? program_->map.procedures[static_cast<std::size_t>(frame->owner)].name + "." + n.name
                        : n.name);
            }
            variables.push_back(v);
        }
    }
    respond(request, {{"variables", variables}});
}

void Session::on_set_variable(const json& request)
{
    if (!stopped_or_fail(request))
        return;
    const json args = request.value("arguments", json::object());
    const long long reference = integer_field(args, "variablesReference");
    const std::string name = text_field(args, "name");
    const std::string text = text_field(args, "value");
    const Frame* frame = frame_by_id(reference / kScopes);
    if (frame == nullptr || reference <= 0) {
        fail(request, "no variables have the reference " + std::to_string(reference));
        return;
    }
    const int kind = static_cast<int>(reference % kScopes);
    // Refused before the new value is looked at, so the client hears the real reason even when its
    // text is also wrong.
    if (kind == kConstants) {
        fail(request, name + " is a constant: it cannot be changed");
        return;
    }
    int32_t value = 0;
    std::string error, bytes, bad;
    // The value may be an expression using names seen from this frame. If the conversion to bytes
    // fails, compute does not run and error stays empty, which is how the next line picks its
    // message.
    if (!utf8_to_bytes(text, bytes, bad) || !compute(bytes, frame->owner, false, value, error)) {
        fail(request, error.empty() ? "'" + bad + "' is not part of an expression" : error);
        return;
    }
    tavorun::Machine& machine = run_->machine();
    const bool hex = args.value("format", json::object()).value("hex", json(false)) == true;
    if (kind == kRegisters) {
        tavorun::CpuRegisters r = machine.registers();
        for (int i = 0; i < 10; ++i)
            if (tavo::same_name(kRegisterNames[i], name)) {
                const bool narrow = i >= 8;
                // The slot is in the local copy r, which set_registers then hands over whole. For
                // IP and FLAGS the upper half is kept: a slot of 0x00010105 set to 0x0200 becomes
                // 0x00010200, and the reply shows the lower half, 0x0200.
                uint32_t* slot = register_slot(r, i);
                *slot = narrow ? (*slot & 0xFFFF0000u) | (static_cast<uint32_t>(value) & 0xFFFF)
                               : static_cast<uint32_t>(value);
                if (!machine.set_registers(r)) {
                    fail(request, "the register " + name + " cannot be set now");
                    return;
                }
                frames_ready_ = false; // IP and SP make the stack
                respond(request, {{"value", formatted(static_cast<int32_t>(*slot & (narrow ? 0xFFFF : 0xFFFFFFFF)), hex,
                                                      narrow ? 4 : 8)}});
                return;
            }
        fail(request, "no register is named " + name);
        return;
    }
    // Constants and registers have been dealt with above, so a kind other than kLocals means the
    // globals.
    const std::vector<ShownName> names =
        kind == kLocals ? local_variables(*program_, frame->owner) : global_variables(*program_);
    for (const ShownName& n : names)
        if (tavo::same_name(n.name, name)) {
            // Low byte first, the order load_operand reads: -2 is written as FE FF FF FF.
            const uint8_t cell[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                     static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
            if (!machine.write_memory(n.cell, cell, 4)) {
                fail(request, "the variable " + name + " cannot be written now");
                return;
            }
            respond(request, {{"value", formatted(value, hex)}});
            return;
        }
    fail(request, "no variable " + name + " is in this scope");
}

// Does not insist on a stopped program: compute itself refuses names in other states. Until the
// program stops, the names' scope is that of the main program.
void Session::on_evaluate(const json& request)
{
    const json args = request.value("arguments", json::object());
    const std::string text = text_field(args, "expression");
    std::string bytes, bad, error;
    if (!utf8_to_bytes(text, bytes, bad)) {
        fail(request, "'" + bad + "' is not part of an expression");
        return;
    }
    int owner = kMainProgram;
    if (state_ == State::kStopped) {
        // Without a frameId the innermost frame, id 1, sets the scope. A wrong id fails just when
        // the client sent it; if it sent none and the stack is empty, the main program's scope
        // stays.
        const long long id = integer_field(args, "frameId", 1);
        const Frame* frame = frame_by_id(id);
        if (frame == nullptr && args.contains("frameId")) {
            fail(request, "no frame has the id " + std::to_string(id));
            return;
        }
        if (frame != nullptr)
            owner = frame->owner;
    }
    Expression expression;
    int32_t value = 0;
    // The expression is kept because the reply depends on its form: a comparison shows TRUE or
    // FALSE, and a bare variable also gets a memory reference.
    if (!compute(bytes, owner, false, value, error, &expression)) {
        fail(request, bytes_to_utf8(error));
        return;
    }
    const bool hex = args.value("format", json::object()).value("hex", json(false)) == true;
    json body = {
        {"result", expression.is_comparison() ? std::string(value != 0 ? "TRUE" : "FALSE") : formatted(value, hex)},
        {"variablesReference", 0}};
    // A result such as X + 1 has no cell of its own, so the address is sent for a lone variable
    // name but not for a register or constant.
    if (expression.is_name() && expression.name_operand().kind == Operand::Kind::kCell)
        body["memoryReference"] = hex_address(expression.name_operand().cell);
    respond(request, body);
}

void Session::on_source(const json& request)
{
    const json args = request.value("arguments", json::object());
    long long reference = integer_field(args, "sourceReference");
    // The reference may come at the top level or inside the source object; 0 means none, so the
    // second place is tried.
    if (reference == 0)
        reference = integer_field(args.value("source", json::object()), "sourceReference");
    if (program_ && program_->has_nas && reference == kNasSource) {
        respond(request, {{"content", bytes_to_utf8(program_->compiled.compilation.nas)}, {"mimeType", "text/x-nasm"}});
        return;
    }
    fail(request, "no source has the reference " + std::to_string(reference));
}

void Session::on_loaded_sources(const json& request)
{
    json sources = json::array();
    if (program_ && program_->has_source)
        sources.push_back(source_json());
    if (program_ && program_->has_nas)
        sources.push_back(nas_source_json());
    respond(request, {{"sources", sources}});
}

void Session::on_disassemble(const json& request)
{
    const json args = request.value("arguments", json::object());
    uint16_t address = 0;
    const long long offset = integer_field(args, "offset");
    // The offset is handed to parse_memory_reference together with the reference, so address
    // already includes it. The program is checked first, as the code below reads its map and
    // image.
    if (!program_ || !parse_memory_reference(args.value("memoryReference", json()), offset, address)) {
        fail(request, program_ ? "disassemble needs a memoryReference such as 0x0105" : "no program is launched");
        return;
    }
    const long long shift = integer_field(args, "instructionOffset");
    // The clamp bounds the reply and turns a negative count into an empty list.
    const long long count = std::clamp(integer_field(args, "instructionCount"), 0LL, kMaxInstructions);
    // The program's instructions: its NAS lines, or else its bytes one by one.
    struct Unit {
        // Segment addresses, with end just past the last byte. A unit made from a raw byte has no
        // NAS line and holds 0 there.
        uint32_t offset, end;
        long nas_line;
    };
    std::vector<Unit> units;
    if (program_->has_nas)
        for (const tavo::MappedNasLine& l : program_->map.nas_lines)
            units.push_back({l.offset + tavorun::kLoadOffset, l.end + tavorun::kLoadOffset, l.number});
    else
        for (uint32_t i = 0; i < program_->image.size(); ++i)
            units.push_back({i + tavorun::kLoadOffset, i + tavorun::kLoadOffset + 1, 0});
    // Finds the first unit that ends after the address, so an address inside an instruction
    // selects that instruction: with units 0x100 to 0x103 and 0x103 to 0x105, 0x104 selects the
    // second. The search relies on the units being in address order.
    const auto at =
        std::lower_bound(units.begin(), units.end(), address, [](const Unit& u, uint32_t a) { return u.end <= a; });
    // Signed, since the shift may lead before the first unit or past the last; the loop fills such
    // places with invalid entries.
    const long long first = static_cast<long long>(at - units.begin()) + shift;
    std::vector<uint8_t> memory(tavorun::kSegmentSize, 0);
    // Live memory is read when the run is idle and so shows code the program has changed;
    // otherwise the bytes come from the image, placed at the load offset with zeros around it.
    if (run_ && run_->idle())
        run_->machine().read_memory(0, memory.data(), memory.size());
    else
        std::copy(program_->image.begin(), program_->image.end(), memory.begin() + tavorun::kLoadOffset);
    json instructions = json::array();
    const uint32_t begin = units.empty() ? tavorun::kLoadOffset : units.front().offset;
    const uint32_t end = units.empty() ? tavorun::kLoadOffset : units.back().end;
    for (long long i = first; i < first + count; ++i) {
        if (i < 0 || i >= static_cast<long long>(units.size())) {
            // Places outside the program still get an entry, so the reply has as many as were
            // asked for. Their addresses go on in steps of one byte: with begin at 0x0100, index
            // -2 gives 0x00FE. The clamp keeps them within 16 bits.
            const long long place =
                i < 0 ? static_cast<long long>(begin) + i : end + (i - static_cast<long long>(units.size()));
            instructions.push_back({{"address", hex_address(static_cast<uint32_t>(std::clamp(place, 0LL, 0xFFFFLL)))},
                                    {"instruction", ""},
                                    {"presentationHint", "invalid"}});
            continue;
        }
        const Unit& u = units[static_cast<std::size_t>(i)];
        std::string bytes;
        // Shows at most 16 bytes of a unit, so a line that defines a long block of data stays
        // readable, and stops at the end of the segment.
        for (uint32_t b = u.offset; b < u.end && b < tavorun::kSegmentSize && b < u.offset + 16; ++b) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%s%02X", bytes.empty() ? "" : " ", memory[b]);
            bytes += hex;
        }
        char data[16];
        // Stands in for the text when there are no NAS lines. Three digits put a 0 in front, so
        // that FF reads as the number 0FFh and not as a name.
        std::snprintf(data, sizeof data, "DB %03Xh", memory[u.offset]);
        json instruction = {{"address", hex_address(u.offset)},
                            {"instructionBytes", bytes},
                            {"instruction", bytes_to_utf8(program_->has_nas ? program_->nas_text(u.nas_line) : data)}};
        // The label the line follows: the routine's or procedure's name.
        for (long n = u.nas_line; n >= 1 && n > u.nas_line - 8; --n) {
            // Looks at the line itself and up to seven lines before it. Empty lines are passed
            // over, but the first earlier line with other text ends the search, so the label
            // belongs directly to this instruction.
            const std::string text = program_->nas_text(n);
            const std::size_t colon = text.find(':');
            // A label's colon comes before any blank, bracket, comment or quote. "START: NOP"
            // gives START, while in "MOV AX,[ES:BX]" the blank comes first and the colon is
            // ignored.
            if (colon != std::string::npos && colon > 0 && text.find_first_of(" \t[;'") > colon) {
                instruction["symbol"] = bytes_to_utf8(text.substr(0, colon));
                break;
            }
            if (n != u.nas_line && !text.empty())
                break;
        }
        // An instruction without a source line, such as one of the runtime library, gets no
        // location.
        const long line = places_->line_at(static_cast<uint16_t>(u.offset));
        if (line > 0) {
            instruction["location"] = source_json();
            instruction["line"] = lines_start_at_1_ ? line : line - 1;
        }
        instructions.push_back(instruction);
    }
    respond(request, {{"instructions", instructions}});
}

void Session::on_read_memory(const json& request)
{
    if (!stopped_or_fail(request))
        return;
    const json args = request.value("arguments", json::object());
    uint16_t address = 0;
    const long long offset = integer_field(args, "offset");
    if (!parse_memory_reference(args.value("memoryReference", json()), offset, address)) {
        fail(request, "readMemory needs a memoryReference such as 0x01A7 within the program's 64 KiB segment");
        return;
    }
    const long long asked = std::clamp(integer_field(args, "count"), 0LL, kMaxMemory);
    // Cuts the read at the end of the segment. With a 64 KiB segment, 32 bytes asked for at 0xFFF0
    // give 16 readable ones, and the other 16 are reported as unreadable.
    const long long readable = std::min<long long>(asked, tavorun::kSegmentSize - address);
    std::vector<uint8_t> bytes(static_cast<std::size_t>(readable));
    // A count of zero skips the machine and is answered with empty data, not with an error.
    if (readable > 0 && !run_->machine().read_memory(address, bytes.data(), bytes.size())) {
        fail(request, "the memory cannot be read now");
        return;
    }
    json body = {{"address", hex_address(address)}, {"data", base64(bytes.data(), bytes.size())}};
    if (asked > readable)
        body["unreadableBytes"] = asked - readable;
    respond(request, body);
}

void Session::on_exception_info(const json& request)
{
    if (!exception_stop_) {
        fail(request, "the program did not stop on an exception");
        return;
    }
    // A stop other than kDivideOverflow is described as the time limit, so a new kind of exception
    // stop needs its own case in the id, the description and the type name.
    const bool divide = stop_.stop == tavorun::Stop::kDivideOverflow;
    const std::string description = divide ? "Divide overflow: division by zero, or a quotient too large for 32 bits"
                                           : bytes_to_utf8(stop_.message);
    respond(request,
            {{"exceptionId", divide ? "divide" : "timeLimit"},
             {"description", description},
             {"breakMode", "always"},
             {"details",
              {{"message", bytes_to_utf8(end_messages_)}, {"typeName", divide ? "Divide overflow" : "Time limit"}}}});
}

} // namespace tavodap
