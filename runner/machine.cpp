/*
 * Runs a .COM program in a Unicorn 16-bit x86 engine that has one mapped segment, and turns each
 * way of ending into a RunResult. load() must succeed before run(), which starts the engine in a
 * loop until finish() has set finished_. While the engine runs, interrupts reach interrupt(),
 * which tells INT instructions from processor exceptions, and service() hands the former to the
 * matching row of services_. The hooks only set flags and stop the engine; run() then decides
 * whether to end, flush the translations or go on.
 */
#include "machine.h"

#include <chrono>
#include <cstdio>

#include "image.h"
#include "precise_faults.h"
#include "store_path.h"
#include "translation_cache.h"

namespace tavorun {

namespace {

// The segment's linear address. uc_mem_map accepts only bases on a 4 KiB boundary, so kSegment has
// to be a multiple of 100h.
constexpr uint64_t kBase = uint64_t{Machine::kSegment} << 4;
constexpr uint64_t kNowhere = ~uint64_t{0}; // an end address emulation never reaches
constexpr uint32_t kInterruptFlag = 0x200;
const char kPastTheEnd[] = "the program ran past the end of its 64 KiB segment";

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string exception_name(uint32_t number)
{
    switch (number) {
    case 1: return "1 (single step)";
    case 3: return "3 (breakpoint)";
    case 4: return "4 (overflow)";
    case 5: return "5 (bound range exceeded)";
    case 6: return "6 (invalid opcode)";
    case 7: return "7 (no coprocessor)";
    case 8: return "8 (double fault)";
    case 10: return "10 (invalid TSS)";
    case 11: return "11 (segment not present)";
    case 12: return "12 (stack fault)";
    case 13: return "13 (general protection)";
    case 16: return "16 (coprocessor error)";
    case 17: return "17 (alignment check)";
    default: return std::to_string(number);
    }
}

} // namespace

Machine::~Machine()
{
    if (uc_ == nullptr)
        return;
    // Detached while the engine is still open. After a failed uc_open, uc_ is null and there is
    // nothing to release.
    translation_cache::detach();
    uc_close(uc_);
}

// Each step runs only while err is still UC_ERR_OK, so the first failure skips the rest and is the
// one reported at the end.
bool Machine::load(const std::vector<uint8_t>& memory, bool fast_stores, std::string& error)
{
    uc_err err = uc_open(UC_ARCH_X86, UC_MODE_16, &uc_);
    if (err != UC_ERR_OK) {
        uc_ = nullptr;
        error = std::string("cannot start the Unicorn emulator: ") + uc_strerror(err);
        return false;
    }
    translation_cache::attach(uc_);
    precise_faults::watch(kBase, kSegmentSize);
    err = uc_mem_map(uc_, kBase, kSegmentSize, UC_PROT_ALL);
    int segment = kSegment;
    for (int id : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_FS, UC_X86_REG_GS})
        if (err == UC_ERR_OK)
            err = uc_reg_write(uc_, id, &segment);
    // Calibration comes before the program's bytes and the start registers are written, while the
    // segment holds no program yet.
    if (err == UC_ERR_OK && fast_stores && store_path::calibrate(uc_, kBase))
        store_path::enable(true);
    if (err == UC_ERR_OK)
        err = uc_mem_write(uc_, kBase, memory.data(), memory.size());
    // Registers as a .COM program finds them (DOS leaves most of them zero).
    uint32_t zero = 0, sp = kInitialSp, ip = kLoadOffset, flags = 0x0202;
    for (int id : {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                   UC_X86_REG_EBP})
        if (err == UC_ERR_OK)
            err = uc_reg_write(uc_, id, &zero);
    if (err == UC_ERR_OK)
        err = uc_reg_write(uc_, UC_X86_REG_ESP, &sp);
    if (err == UC_ERR_OK)
        err = uc_reg_write(uc_, UC_X86_REG_EIP, &ip);
    // 0202h has the interrupt flag (200h) set, so a HLT in a program that leaves the flag alone
    // can resume.
    if (err == UC_ERR_OK)
        err = uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags);
    // A range whose begin (1) is above its end (0) makes Unicorn call the hook for all addresses.
    uc_hook hook;
    if (err == UC_ERR_OK)
        err = uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Machine::on_interrupt), this, 1, 0);
    if (err != UC_ERR_OK) {
        error = std::string("cannot set up the emulated PC: ") + uc_strerror(err);
        return false;
    }
    return true;
}

// Does not clear finished_, so a second call on the same Machine would execute nothing.
RunResult Machine::run(const Limits& limits)
{
    max_instructions_ = limits.instructions;
    // A code hook is called for every instruction and slows the run, so it is set only when a
    // count or a limit is wanted.
    if (limits.count || limits.instructions > 0) {
        uc_hook hook;
        uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Machine::on_instruction), this, 1, 0);
    }
    Watchdog watchdog(uc_, limits.seconds);
    watchdog_ = &watchdog;
    running_ = true;
    auto start = std::chrono::steady_clock::now();
    // One uc_emu_start for the whole run: the services run inside the
    // interrupt hook. The processor starts again only after a HLT with
    // interrupts enabled (which DOS resumes at the next timer tick) and
    // after a flush of the translation cache (also one a watcher asked for
    // with restart()). A time limit that runs out
    // while the processor is not running is seen here too.
    while (!finished_) {
        if (watchdog.fired()) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", limits.seconds);
            finish(Stop::kTimeLimit, std::string("time limit of ") + seconds + " s reached: the program was stopped " +
                                         at(reg16(UC_X86_REG_IP)));
            break;
        }
        // Uses the full EIP: a start behind FFFFh must not wrap round to the segment's beginning.
        uint64_t begin = (uint64_t{reg16(UC_X86_REG_CS)} << 4) + eip();
        uc_err err = uc_emu_start(uc_, begin, kNowhere, 0, 0);
        // The loop's own tests handle both cases: finished_ ends it, and a watchdog that fired is
        // reported at the top.
        if (finished_ || watchdog.fired())
            continue;
        if (err != UC_ERR_OK) {
            fault_from(err);
        } else if (limit_hit_) {
            finish(Stop::kInstructionLimit, "instruction limit of " + std::to_string(limits.instructions) +
                                                " reached: the program was stopped " + at(reg16(UC_X86_REG_IP)));
        } else if (restart_ || translation_cache::flush_due()) {
            // After the flush the loop starts the engine again at the current CS:EIP, so the
            // program goes on where it stopped.
            restart_ = false;
            translation_cache::flush(uc_);
        } else if (!halted_with_interrupts() && !finished_) {
            finish(Stop::kFault, "the processor stopped " + at(reg16(UC_X86_REG_IP)));
        }
    }
    watchdog_ = nullptr;
    running_ = false;
    // Time spent waiting for input is not counted as running time.
    result_.seconds = seconds_since(start) - waited_;
    return result_;
}

// Unicorn stops with IP behind the HLT, so the opcode F4h is looked for one byte back. For a HLT
// at FFFFh, IP reads 0 and the cast brings 0 - 1 back to FFFFh. False without finish() means that
// the stop was no HLT, and run() reports it.
bool Machine::halted_with_interrupts()
{
    uint16_t ip = reg16(UC_X86_REG_IP);
    if (byte_at(static_cast<uint16_t>(ip - 1)) != 0xF4)
        return false;
    uint32_t flags = 0;
    uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
    if (!(flags & kInterruptFlag)) {
        finish(Stop::kFault, "the program halted the processor with interrupts disabled (HLT " +
                                 at(static_cast<uint16_t>(ip - 1)) + ")");
        return false;
    }
    // A HLT at offset FFFFh resumes behind the segment's end, as any other
    // last instruction there does.
    if (eip() > 0xFFFF) {
        finish(Stop::kFault, kPastTheEnd);
        return false;
    }
    return true;
}

void Machine::fault_from(uc_err err)
{
    uint16_t ip = reg16(UC_X86_REG_IP);
    switch (err) {
    case UC_ERR_INSN_INVALID: {
        // INT 06h reaches Unicorn as the invalid-opcode exception it stands for.
        if (byte_at(ip) == 0xCD && byte_at(static_cast<uint16_t>(ip + 1)) == 0x06) {
            finish(Stop::kNotServiced, "INT 06h is not serviced (" + at(ip) + ")");
            break;
        }
        std::string bytes;
        // The offsets wrap at 64 KiB, so an instruction near the segment's end shows bytes from
        // its start.
        for (uint16_t i = 0; i < 4; ++i)
            bytes += " " + hex(byte_at(static_cast<uint16_t>(ip + i)), 2);
        finish(Stop::kFault, "invalid instruction " + at(ip) + " (bytes" + bytes + ")");
        break;
    }
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
        finish(Stop::kFault, "memory access outside the program's 64 KiB segment " + at(ip));
        break;
    case UC_ERR_FETCH_UNMAPPED:
        // With CS unchanged the fetch left the segment by its end; another CS means that a far
        // transfer went elsewhere.
        if (reg16(UC_X86_REG_CS) == kSegment)
            finish(Stop::kFault, kPastTheEnd);
        else
            finish(Stop::kFault, "the program jumped outside its 64 KiB segment (to " + hex(reg16(UC_X86_REG_CS), 4) +
                                     ":" + hex(ip, 4) + "h)");
        break;
    default: finish(Stop::kFault, std::string("the emulation failed ") + at(ip) + ": " + uc_strerror(err));
    }
}

// Only asks for the restart: the engine stops, and run() clears the flag, flushes the translations
// and continues.
void Machine::restart()
{
    restart_ = true;
    uc_emu_stop(uc_);
}

// Unicorn calls plain functions, so `self` carries the Machine given to uc_hook_add.
void Machine::on_interrupt(uc_engine*, uint32_t number, void* self) { static_cast<Machine*>(self)->interrupt(number); }

void Machine::on_instruction(uc_engine* uc, uint64_t, uint32_t, void* self)
{
    Machine* m = static_cast<Machine*>(self);
    ++m->result_.instructions;
    // The hook runs before the instruction. With a limit of 100, the 101st call raises the count
    // to 101, takes it back to 100 and stops the engine.
    if (m->max_instructions_ > 0 && m->result_.instructions > m->max_instructions_) {
        --m->result_.instructions; // this one is not executed
        m->limit_hit_ = true;
        uc_emu_stop(uc);
    }
}

void Machine::interrupt(uint32_t number)
{
    if (finished_)
        return;
    uint16_t ip = reg16(UC_X86_REG_IP);
    // A software interrupt leaves IP behind its INT instruction; a processor
    // exception leaves it at the instruction that caused it.
    uint16_t int_at = static_cast<uint16_t>(ip - 2);
    // An INT 21h at 0100h arrives with IP = 0102h: CDh at 0100h and 21h at 0101h match, and int_at
    // is 0100h.
    bool is_int = byte_at(int_at) == 0xCD && byte_at(static_cast<uint16_t>(ip - 1)) == number;
    // INT 3 and INTO also have one-byte forms, CCh and CEh, so the instruction lies only one byte
    // back.
    if (!is_int && (number == 3 || number == 4) &&
        byte_at(static_cast<uint16_t>(ip - 1)) == (number == 3 ? 0xCC : 0xCE)) {
        is_int = true;
        int_at = static_cast<uint16_t>(ip - 1);
    }
    if (number == 0 && !is_int) {
        is_int = true; // the divide error goes to DOS's handler
        int_at = ip;
    }
    if (!is_int) {
        finish(Stop::kFault, "processor exception " + exception_name(number) + " " + at(ip));
        return;
    }
    service(number, int_at);
}

void Machine::service(uint32_t number, uint16_t int_at)
{
    const std::string name = "INT " + hex(number, 2) + "h";
    const Service* service = nullptr;
    // The search does not stop at a match, so of two rows for one interrupt the later one is used.
    for (const Service& row : services_)
        if (row.interrupt == number)
            service = &row;
    if (service == nullptr) {
        finish(Stop::kNotServiced, name + " is not serviced (" + at(int_at) + ")");
        return;
    }
    // DS stands last because it is only read: the write at the end takes the first four entries
    // and leaves DS alone.
    static const int ids[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_DS};
    Registers regs;
    uint32_t ds = 0;
    void* values[] = {&regs.eax, &regs.ebx, &regs.ecx, &regs.edx, &ds};
    uc_reg_read_batch(uc_, const_cast<int*>(ids), values, 5);
    regs.ds = static_cast<uint16_t>(ds);
    // Built before the handler runs, as the handler may change AH and a message must name the
    // function that was called.
    const std::string function = service->has_functions ? name + " function " + hex(regs.ah(), 2) + "h" : name;

    // The time limit is paused around a service that waits for input, and the time is added to
    // waited_, so a slow typist does not use up the program's seconds.
    bool waits = service->waits_for_input != nullptr && service->waits_for_input(regs);
    auto start = std::chrono::steady_clock::now();
    if (waits && watchdog_ != nullptr)
        watchdog_->pause();
    GuestMemory memory(uc_);
    Outcome outcome = service->handle(regs, memory);
    if (waits && watchdog_ != nullptr)
        watchdog_->resume();
    if (waits)
        waited_ += seconds_since(start);

    // Only kContinue reaches the write below. The other outcomes end the run and leave the
    // registers as the program had them.
    switch (outcome.kind) {
    case Outcome::kContinue: break;
    case Outcome::kExit:
        result_.return_code = outcome.return_code;
        finish(Stop::kExited, "");
        return;
    case Outcome::kDivideOverflow: finish(Stop::kDivideOverflow, "Divide overflow"); return;
    case Outcome::kNotServiced: finish(Stop::kNotServiced, function + " is not serviced (" + at(int_at) + ")"); return;
    case Outcome::kBadBuffer:
        finish(Stop::kFault, function + ": its buffer at DS:DX = " + hex(regs.ds, 4) + ":" + hex(regs.dx(), 4) +
                                 "h lies outside the program's memory (" + at(int_at) + ")");
        return;
    case Outcome::kOutputFailed: finish(Stop::kOutputFailed, ""); return;
    case Outcome::kWaitingForInput: finish(Stop::kWaitingForInput, "waiting for input"); return;
    }
    void* written[] = {&regs.eax, &regs.ebx, &regs.ecx, &regs.edx};
    uc_reg_write_batch(uc_, const_cast<int*>(ids), written, 4);
}

// A later call would replace the stop and message of an earlier one, which is why interrupt() and
// run() test finished_ first.
void Machine::finish(Stop stop, const std::string& message)
{
    finished_ = true;
    result_.stop = stop;
    result_.message = message;
    uc_emu_stop(uc_);
}

// Keeps all 32 bits, so that code running past FFFFh can be told from a wrapped IP, which reg16()
// cannot show.
uint32_t Machine::eip() const
{
    uint32_t value = 0;
    uc_reg_read(uc_, UC_X86_REG_EIP, &value);
    return value;
}

uint16_t Machine::reg16(int id) const
{
    uint32_t value = 0;
    uc_reg_read(uc_, id, &value);
    return static_cast<uint16_t>(value);
}

// Reads through the current CS, which a far jump may have changed. An address that cannot be read
// gives 0.
uint8_t Machine::byte_at(uint16_t offset) const
{
    uint8_t value = 0;
    uint64_t linear = (uint64_t{reg16(UC_X86_REG_CS)} << 4) + offset;
    uc_mem_read(uc_, linear, &value, 1);
    return value;
}

// Pads with zeros to `digits` and drops higher digits: 5 with 4 digits gives 0005.
std::string Machine::hex(unsigned value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = kDigits[value & 15];
    return text;
}

} // namespace tavorun
