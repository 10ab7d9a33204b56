#include "machine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>

#include "image.h"
#include "precise_faults.h"
#include "remote_stop.h"
#include "store_path.h"
#include "translation_cache.h"

namespace tavorun {

namespace {

constexpr uint64_t kBase = uint64_t{Machine::kSegment} << 4;
constexpr uint64_t kNowhere = ~uint64_t{0}; // an end address emulation never reaches
constexpr uint32_t kInterruptFlag = 0x200;
const char kPastTheEnd[] = "the program ran past the end of its 64 KiB segment";

// CpuRegisters in its order.
constexpr int kDebuggerRegisters[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_ESI,
                                      UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EIP, UC_X86_REG_EFLAGS,
                                      UC_X86_REG_CS,  UC_X86_REG_DS,  UC_X86_REG_ES,  UC_X86_REG_SS};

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
    EngineEntered entered(wraps_);
    store_path::watch_hooks(uc_, nullptr);
    uc_close(uc_);
}

bool Machine::load(const std::vector<uint8_t>& memory, bool fast_stores, std::string& error)
{
    // The translation buffer is sized while uc_open sets the engine up.
    EngineEntered entered(wraps_);
    uc_err err = uc_open(UC_ARCH_X86, UC_MODE_16, &uc_);
    if (err != UC_ERR_OK) {
        uc_ = nullptr;
        error = std::string("cannot start the Unicorn emulator: ") + uc_strerror(err);
        return false;
    }
    wraps_.cache.watched = uc_;
    store_path::watch_hooks(uc_, &wraps_.stores);
    precise_faults::watch(wraps_.faults, kBase, kSegmentSize);
    segment_ = std::make_unique<Segment>();
    err = uc_mem_map_ptr(uc_, kBase, kSegmentSize, UC_PROT_ALL, segment_->bytes);
    store_path::map_memory(wraps_.stores, segment_->bytes);
    int segment = kSegment;
    for (int id : {UC_X86_REG_CS, UC_X86_REG_DS, UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_FS, UC_X86_REG_GS})
        if (err == UC_ERR_OK)
            err = uc_reg_write(uc_, id, &segment);
    if (err == UC_ERR_OK && fast_stores && store_path::calibrate(wraps_.stores, uc_, kBase))
        store_path::enable(wraps_.stores, true);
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
    if (err == UC_ERR_OK)
        err = uc_reg_write(uc_, UC_X86_REG_EFLAGS, &flags);
    uc_hook hook;
    if (err == UC_ERR_OK)
        err = uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&Machine::on_interrupt), this, 1, 0);
    if (err != UC_ERR_OK) {
        error = std::string("cannot set up the emulated PC: ") + uc_strerror(err);
        return false;
    }
    return true;
}

RunResult Machine::run(const Limits& limits, const RunUntil& until)
{
    if (finished_ || uc_ == nullptr)
        return result_;
    EngineEntered entered(wraps_);
    prepare(limits, until);
    const double left = limits.seconds - result_.seconds;
    if (limits.seconds > 0 && left <= 0) {
        run_pieces(limits, nullptr);
    } else {
        Watchdog watchdog(
            [this]() {
                std::lock_guard<std::mutex> lock(pause_mutex_);
                stop_from_another_thread();
            },
            limits.seconds > 0 ? left : 0);
        {
            std::lock_guard<std::mutex> lock(pause_mutex_);
            watchdog_ = &watchdog;

            emulating_ = true;
        }
        run_pieces(limits, &watchdog);
        std::lock_guard<std::mutex> lock(pause_mutex_);
        watchdog_ = nullptr;
        emulating_ = false;
    }
    result_.registers = registers();
    return result_;
}

// The hooks this run needs, and the start of a new piece.
void Machine::prepare(const Limits& limits, const RunUntil& until)
{
    max_instructions_ = limits.instructions;
    if ((limits.count || limits.instructions > 0) && counting_hook_ == 0) {
        uc_hook_add(uc_, &counting_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&Machine::on_instruction), this, 1, 0);
        counting_order_ = ++hooks_added_;
        uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0)); // code translated before has no call of the hook
    }
    set_breakpoints(until.offsets);
    step_ = until.step;
    at_offset_ = until.at_offset;
    // Translated code calls a code hook only if the hook was there when it
    // was translated, and keeps calling it once it is gone: the cache is
    // flushed both ways.
    if (step_ && step_hook_ == 0) {
        uc_hook_add(uc_, &step_hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&Machine::on_step), this, kBase,
                    kBase + kSegmentSize - 1);
        step_order_ = ++hooks_added_;
        uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
    } else if (!step_ && step_hook_ != 0) {
        uc_hook_del(uc_, step_hook_);
        step_hook_ = 0;
        uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
    }
    resumed_at_ = (uint64_t{reg16(UC_X86_REG_CS)} << 4) + eip();
    step_starts_ = true;
    wraps_.stop_wanted = false;
    gate_closed_ = false;
    inexact_ = false;
    result_.exact = true;
    if (until.pausable && gate_hook_ == 0) {
        uc_hook_add(uc_, &gate_hook_, UC_HOOK_BLOCK, reinterpret_cast<void*>(&Machine::on_gate), this, kBase,
                    kBase + kSegmentSize - 1);
        uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
    } else if (!until.pausable && gate_hook_ != 0) {
        uc_hook_del(uc_, gate_hook_);
        gate_hook_ = 0;
        uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
    }
    gated_ = gate_hook_ != 0;
    stopped_before_ = false;
    limit_hit_ = false;
    result_.stop = Stop::kExited;
    result_.message.clear();
}

void Machine::set_breakpoints(const std::vector<uint16_t>& offsets)
{
    if (offsets == breakpoints_)
        return;
    for (uc_hook hook : breakpoint_hooks_)
        uc_hook_del(uc_, hook);
    for (uint16_t offset : breakpoints_)
        drop_translations(offset, 1);
    breakpoint_hooks_.clear();
    breakpoints_ = offsets;
    for (uint16_t offset : breakpoints_) {
        uc_hook hook = 0;
        const uint64_t address = kBase + offset;
        if (uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&Machine::on_breakpoint), this, address,
                        address) == UC_ERR_OK)
            breakpoint_hooks_.push_back(hook);
        drop_translations(offset, 1);
    }
    breakpoints_order_ = ++hooks_added_;
}

void Machine::drop_translations(uint16_t offset, size_t size)
{
    const uint64_t begin = kBase + offset;
    uc_ctl_remove_cache(uc_, begin, begin + size);
}

// One uc_emu_start for the whole run, or up to the stop of a piece: the
// services run inside the interrupt hook. The processor starts again only
// after a HLT with interrupts enabled (which DOS resumes at the next timer
// tick) and after a flush of the translation cache (also one a watcher asked
// for with restart()). A time limit that runs out while the processor is not
// running is seen here too.
void Machine::run_pieces(const Limits& limits, Watchdog* watchdog)
{
    running_ = true;
    auto start = std::chrono::steady_clock::now();
    waited_ = 0;
    auto time_limit = [&]() {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", limits.seconds);
        const uint16_t ip = reg16(UC_X86_REG_IP);
        result_.exact = !inexact_;
        finish(Stop::kTimeLimit,
               std::string("time limit of ") + seconds + " s reached: the program was stopped " + at(ip), ip);
    };
    if (watchdog == nullptr) {
        time_limit();
        running_ = false;
        return;
    }
    while (!finished_ && !stopped_before_) {
        if (watchdog->fired()) {
            time_limit();
            break;
        }
        if (pause_requested_.exchange(false)) {
            result_.exact = !inexact_;
            finished_ = inexact_; // no going on from there
            stop_before(Stop::kPaused, (uint64_t{reg16(UC_X86_REG_CS)} << 4) + eip(), 0);
            break;
        }
        uint64_t begin = (uint64_t{reg16(UC_X86_REG_CS)} << 4) + eip();
        uc_err err = uc_emu_start(uc_, begin, kNowhere, 0, 0);
        if (finished_ || stopped_before_ || watchdog->fired())
            continue;
        if (err != UC_ERR_OK) {
            fault_from(err);
        } else if (limit_hit_) {
            const uint16_t ip = reg16(UC_X86_REG_IP);
            finish(Stop::kInstructionLimit,
                   "instruction limit of " + std::to_string(limits.instructions) +
                       " reached: the program was stopped " + at(ip),
                   ip);
        } else if (restart_ || translation_cache::flush_due(wraps_.cache)) {
            restart_ = false;
            translation_cache::flush(wraps_.cache);
        } else if (pause_requested_) {
            continue; // stopped at the top of the loop
        } else if (!halted_with_interrupts() && !finished_) {
            const uint16_t ip = reg16(UC_X86_REG_IP);
            finish(Stop::kFault, "the processor stopped " + at(ip), ip);
        }
    }
    running_ = false;
    result_.seconds += seconds_since(start) - waited_;
}

bool Machine::halted_with_interrupts()
{
    uint16_t ip = reg16(UC_X86_REG_IP);
    if (byte_at(static_cast<uint16_t>(ip - 1)) != 0xF4)
        return false;
    uint32_t flags = 0;
    uc_reg_read(uc_, UC_X86_REG_EFLAGS, &flags);
    if (!(flags & kInterruptFlag)) {
        const uint16_t hlt = static_cast<uint16_t>(ip - 1);
        finish(Stop::kFault, "the program halted the processor with interrupts disabled (HLT " + at(hlt) + ")", hlt);
        return false;
    }
    // A HLT at offset FFFFh resumes behind the segment's end, as any other
    // last instruction there does.
    if (eip() > 0xFFFF) {
        finish(Stop::kFault, kPastTheEnd, ip);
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
            finish(Stop::kNotServiced, "INT 06h is not serviced (" + at(ip) + ")", ip);
            break;
        }
        std::string bytes;
        for (uint16_t i = 0; i < 4; ++i)
            bytes += " " + hex(byte_at(static_cast<uint16_t>(ip + i)), 2);
        finish(Stop::kFault, "invalid instruction " + at(ip) + " (bytes" + bytes + ")", ip);
        break;
    }
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
        finish(Stop::kFault, "memory access outside the program's 64 KiB segment " + at(ip), ip);
        break;
    case UC_ERR_FETCH_UNMAPPED:
        if (reg16(UC_X86_REG_CS) == kSegment)
            finish(Stop::kFault, kPastTheEnd, ip);
        else
            finish(Stop::kFault,
                   "the program jumped outside its 64 KiB segment (to " + hex(reg16(UC_X86_REG_CS), 4) + ":" +
                       hex(ip, 4) + "h)",
                   ip);
        break;
    default: finish(Stop::kFault, std::string("the emulation failed ") + at(ip) + ": " + uc_strerror(err), ip);
    }
}

void Machine::restart()
{
    restart_ = true;
    uc_emu_stop(uc_);
}

void Machine::pause()
{
    std::lock_guard<std::mutex> lock(pause_mutex_);
    pause_requested_ = true;
    if (gated_ || watchdog_ == nullptr || !watchdog_->request_stop())
        stop_from_another_thread(); // no watcher to ask again: asked for once
}

// From the watchdog's thread or pause(), under pause_mutex_: with the gate,
// the next block stops the run exactly; without, the block that runs ends
// it, and for good, since the state may be some instructions on. Only while
// the processor runs: a request that came later would end a run to come.
void Machine::stop_from_another_thread()
{
    if (gated_) {
        gate_closed_ = true;
        return;
    }
    if (!emulating_)
        return;
    inexact_ = true;
    remote_stop::request(wraps_, uc_);
}

void Machine::on_gate(uc_engine* uc, uint64_t address, uint32_t, void* self)
{
    Machine& m = *static_cast<Machine*>(self);
    if (!m.gate_closed_.load(std::memory_order_relaxed))
        return;
    stopped_at(uc, address);
    uc_emu_stop(uc);
}

void Machine::on_interrupt(uc_engine*, uint32_t number, void* self) { static_cast<Machine*>(self)->interrupt(number); }

void Machine::on_breakpoint(uc_engine*, uint64_t address, uint32_t, void* self)
{
    Machine& m = *static_cast<Machine*>(self);
    if (address == m.resumed_at_) {
        m.resumed_at_ = kNowhere; // the instruction the piece starts at runs
        return;
    }
    // The hooks were placed at kBase + offset: that is the offset asked for.
    if (m.at_offset_ && !m.at_offset_(static_cast<uint16_t>(address - kBase)))
        return;
    m.stop_before(Stop::kBreak, address, m.breakpoints_order_);
}

void Machine::on_step(uc_engine*, uint64_t address, uint32_t, void* self)
{
    Machine& m = *static_cast<Machine*>(self);
    if (m.step_starts_) {
        m.step_starts_ = false; // the instruction the piece starts at runs
        return;
    }
    if (m.step_ && m.step_(static_cast<uint16_t>(address - (uint64_t{m.reg16(UC_X86_REG_CS)} << 4))))
        m.stop_before(Stop::kStep, address, m.step_order_);
}

// A stop before the instruction at linear `address` (it does not run) by a
// hook added as the `order`th: the counting hook, when it came first, has
// counted the instruction already.
void Machine::stop_before(Stop stop, uint64_t address, uint64_t order)
{
    if (counting_order_ != 0 && counting_order_ < order && order != 0)
        --result_.instructions;
    stopped_before_ = true;
    result_.stop = stop;
    result_.stop_offset = stopped_at(uc_, address);
    uc_emu_stop(uc_);
}

// Inside a code hook Unicorn holds the linear address in EIP: the program
// goes on, or is shown, at the instruction's offset.
uint16_t Machine::stopped_at(uc_engine* uc, uint64_t address)
{
    uint32_t cs = 0;
    uc_reg_read(uc, UC_X86_REG_CS, &cs);
    uint32_t ip = static_cast<uint32_t>(address - (uint64_t{cs & 0xFFFF} << 4));
    uc_reg_write(uc, UC_X86_REG_EIP, &ip);
    return static_cast<uint16_t>(ip);
}

void Machine::on_instruction(uc_engine* uc, uint64_t address, uint32_t, void* self)
{
    Machine* m = static_cast<Machine*>(self);
    ++m->result_.instructions;
    if (m->max_instructions_ > 0 && m->result_.instructions > m->max_instructions_) {
        --m->result_.instructions; // this one is not executed
        m->limit_hit_ = true;
        stopped_at(uc, address);
        uc_emu_stop(uc);
    }
}

// An interrupt is how every character a program writes comes out, and a
// register read through Unicorn costs about as much as the service itself
// (the bench/runner benchmark): so the path reads only the registers the
// service uses, in one batch, and writes back only those it changed. IP and
// CS, with which the INT's bytes are checked, are read only for the
// numbers below 32, which a processor exception shares; a higher number
// comes from an INT n instruction just behind IP. The texts of the messages
// are made only for a stop, the clock is read only around a wait for input.
void Machine::interrupt(uint32_t number)
{
    if (finished_)
        return;
    if (number >= 32) {
        service(number, kBehindIp);
        return;
    }
    uint32_t ip32 = 0, cs32 = 0;
    int ids[] = {UC_X86_REG_IP, UC_X86_REG_CS};
    void* values[] = {&ip32, &cs32};
    uc_reg_read_batch(uc_, ids, values, 2);
    const uint16_t ip = static_cast<uint16_t>(ip32);
    const uint16_t cs = static_cast<uint16_t>(cs32);
    // A software interrupt leaves IP behind its INT instruction; a processor
    // exception leaves it at the instruction that caused it.
    uint16_t int_at = static_cast<uint16_t>(ip - 2);
    bool is_int = byte_at(cs, int_at) == 0xCD && byte_at(cs, static_cast<uint16_t>(ip - 1)) == number;
    if (!is_int && (number == 3 || number == 4) &&
        byte_at(cs, static_cast<uint16_t>(ip - 1)) == (number == 3 ? 0xCC : 0xCE)) {
        is_int = true;
        int_at = static_cast<uint16_t>(ip - 1);
    }
    if (number == 0 && !is_int) {
        is_int = true; // the divide error goes to DOS's handler
        int_at = ip;
    }
    if (!is_int) {
        finish(Stop::kFault, "processor exception " + exception_name(number) + " " + at(ip), ip);
        return;
    }
    service(number, int_at);
}

void Machine::service(uint32_t number, int int_at)
{
    auto where = [&]() { return static_cast<uint16_t>(int_at == kBehindIp ? reg16(UC_X86_REG_IP) - 2 : int_at); };
    const Service* service = nullptr;
    for (const Service& row : services_)
        if (row.interrupt == number)
            service = &row;
    if (service == nullptr) {
        const uint16_t place = where();
        finish(Stop::kNotServiced, "INT " + hex(number, 2) + "h is not serviced (" + at(place) + ")", place);
        return;
    }
    // Registers' fields, in the order of the bits of Service::registers.
    static const int kIds[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_DS};
    Registers regs;
    uint32_t ds = 0;
    uint32_t* const fields[] = {&regs.eax, &regs.ebx, &regs.ecx, &regs.edx, &ds};
    int ids[std::size(kIds)];
    void* values[std::size(kIds)];
    int count = 0;
    for (size_t i = 0; i < std::size(kIds); ++i)
        if (service->registers & (1u << i)) {
            ids[count] = kIds[i];
            values[count++] = fields[i];
        }
    if (count > 0)
        uc_reg_read_batch(uc_, ids, values, count);
    regs.ds = static_cast<uint16_t>(ds);
    const Registers before = regs;
    auto function = [&]() {
        const std::string interrupt = "INT " + hex(number, 2) + "h";
        return service->has_functions ? interrupt + " function " + hex(before.ah(), 2) + "h" : interrupt;
    };

    const bool waits = service->waits_for_input != nullptr && service->waits_for_input(regs);
    std::chrono::steady_clock::time_point start;
    if (waits) {
        start = std::chrono::steady_clock::now();
        if (watchdog_ != nullptr)
            watchdog_->pause();
    }
    GuestMemory memory(uc_);
    Outcome outcome = service->handle(regs, memory);
    if (waits) {
        if (watchdog_ != nullptr)
            watchdog_->resume();
        waited_ += seconds_since(start);
    }

    if (outcome.kind != Outcome::kContinue) {
        stop_after_service(outcome, where(), regs, function);
        return;
    }
    // Only what the service changed (a character written changes AL alone).
    count = 0;
    const uint32_t was[] = {before.eax, before.ebx, before.ecx, before.edx};
    for (size_t i = 0; i < std::size(was); ++i)
        if (*fields[i] != was[i]) {
            ids[count] = kIds[i];
            values[count++] = fields[i];
        }
    if (count > 0)
        uc_reg_write_batch(uc_, ids, values, count);
}

void Machine::stop_after_service(const Outcome& outcome, uint16_t int_at, const Registers& regs,
                                 const std::function<std::string()>& function)
{
    switch (outcome.kind) {
    case Outcome::kContinue: break;
    case Outcome::kExit:
        result_.return_code = outcome.return_code;
        finish(Stop::kExited, "", int_at);
        break;
    case Outcome::kDivideOverflow: finish(Stop::kDivideOverflow, "Divide overflow", int_at); break;
    case Outcome::kNotServiced:
        finish(Stop::kNotServiced, function() + " is not serviced (" + at(int_at) + ")", int_at);
        break;
    case Outcome::kBadBuffer:
        finish(Stop::kFault,
               function() + ": its buffer at DS:DX = " + hex(regs.ds, 4) + ":" + hex(regs.dx(), 4) +
                   "h lies outside the program's memory (" + at(int_at) + ")",
               int_at);
        break;
    case Outcome::kOutputFailed: finish(Stop::kOutputFailed, "", int_at); break;
    case Outcome::kWaitingForInput: finish(Stop::kWaitingForInput, "waiting for input", int_at); break;
    case Outcome::kOutputLimit:
        finish(Stop::kOutputLimit, "output limit reached: the program was stopped", int_at);
        break;
    }
}

void Machine::finish(Stop stop, const std::string& message, uint16_t at)
{
    finished_ = true;
    result_.stop = stop;
    result_.message = message;
    result_.stop_offset = at;
    uc_emu_stop(uc_);
}

CpuRegisters Machine::registers() const
{
    CpuRegisters r;
    uint32_t cs = 0, ds = 0, es = 0, ss = 0;
    int ids[std::size(kDebuggerRegisters)];
    std::copy(std::begin(kDebuggerRegisters), std::end(kDebuggerRegisters), ids);
    void* values[] = {&r.eax, &r.ebx, &r.ecx,    &r.edx, &r.esi, &r.edi, &r.ebp,
                      &r.esp, &r.eip, &r.eflags, &cs,    &ds,    &es,    &ss};
    if (uc_ != nullptr)
        uc_reg_read_batch(uc_, ids, values, 14);
    r.cs = static_cast<uint16_t>(cs);
    r.ds = static_cast<uint16_t>(ds);
    r.es = static_cast<uint16_t>(es);
    r.ss = static_cast<uint16_t>(ss);
    return r;
}

bool Machine::set_registers(const CpuRegisters& r)
{
    uint32_t cs = r.cs, ds = r.ds, es = r.es, ss = r.ss, eip = r.eip, eflags = r.eflags;
    int ids[std::size(kDebuggerRegisters)];
    std::copy(std::begin(kDebuggerRegisters), std::end(kDebuggerRegisters), ids);
    CpuRegisters copy = r;
    void* values[] = {&copy.eax, &copy.ebx, &copy.ecx, &copy.edx, &copy.esi, &copy.edi, &copy.ebp,
                      &copy.esp, &eip,      &eflags,   &cs,       &ds,       &es,       &ss};
    return uc_ != nullptr && !running_ && uc_reg_write_batch(uc_, ids, values, 14) == UC_ERR_OK;
}

bool Machine::read_memory(uint16_t offset, void* data, size_t size) const
{
    auto* bytes = static_cast<uint8_t*>(data);
    for (size_t done = 0; done < size;) {
        const uint16_t from = static_cast<uint16_t>(offset + done);
        const size_t piece = std::min(size - done, size_t{kSegmentSize} - from);
        if (uc_ == nullptr || uc_mem_read(uc_, kBase + from, bytes + done, piece) != UC_ERR_OK)
            return false;
        done += piece;
    }
    return true;
}

bool Machine::write_memory(uint16_t offset, const void* data, size_t size)
{
    if (uc_ == nullptr || running_)
        return false;
    EngineEntered entered(wraps_);
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t done = 0; done < size;) {
        const uint16_t from = static_cast<uint16_t>(offset + done);
        const size_t piece = std::min(size - done, size_t{kSegmentSize} - from);
        if (uc_mem_write(uc_, kBase + from, bytes + done, piece) != UC_ERR_OK)
            return false;
        drop_translations(from, piece);
        done += piece;
    }
    return true;
}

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

uint8_t Machine::byte_at(uint16_t offset) const { return byte_at(reg16(UC_X86_REG_CS), offset); }

// The byte at segment:offset; 0 where nothing is mapped.
uint8_t Machine::byte_at(uint16_t segment, uint16_t offset) const
{
    const uint64_t linear = (uint64_t{segment} << 4) + offset;
    if (linear >= kBase && linear < kBase + kSegmentSize)
        return segment_->bytes[linear - kBase];
    uint8_t value = 0;
    uc_mem_read(uc_, linear, &value, 1);
    return value;
}

std::string Machine::hex(unsigned value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<size_t>(i)] = kDigits[value & 15];
    return text;
}

} // namespace tavorun
