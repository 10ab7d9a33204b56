// The PC that runs the program: Unicorn's x86 processor in real mode with
// one 64 KiB segment of memory (CS = DS = ES = SS), whose interrupts reach
// the DOS and BIOS services of the machine.
//
// A Machine is one run: its own engine, memory and limits. Machines in
// different threads run at the same time without meeting (the state that
// the Unicorn wraps keep is the machine's own, see engine_wraps.h); one
// machine is used by one thread at a time, except for pause(), which any
// thread may call.
//
// A whole run is run(limits). A debugger runs in pieces: run(limits, until)
// stops before chosen instructions (kBreak, kStep) or on pause() (kPaused),
// and the next run() goes on from there; between the pieces it reads and
// writes the registers and the memory. What a breakpoint or a step means in
// the source is the debugger's business: the machine knows offsets only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "engine_wraps.h"
#include "image.h"
#include "services.h"
#include "watchdog.h"

namespace tavorun {

struct Limits {
    double seconds = 60;       // time limit of the emulation; 0: none
    uint64_t instructions = 0; // instruction limit; 0: none
    bool count = false;        // count the instructions executed
    // The most bytes of output a console in memory keeps (console.h); a
    // program that writes more is stopped with kOutputLimit. 0: no cap.
    // A console on a file descriptor has no cap.
    uint64_t output_bytes = 0;
};

enum class Stop {
    kExited,         // INT 20h, INT 21h function 4Ch, or a RET to offset 0
    kDivideOverflow, // division by zero or a quotient too large
    kNotServiced,    // an interrupt or function the machine does not service
    kTimeLimit,
    kInstructionLimit,
    kFault,           // invalid instruction, memory outside the segment, halt
    kOutputFailed,    // standard output cannot be written
    kOutputLimit,     // the output went beyond Limits::output_bytes
    kWaitingForInput, // a read found the input used up (Pc's stop_at_input_end)
    // The stops of a run in pieces, after which the program goes on with
    // the next run():
    kBreak,  // before the instruction at one of RunUntil::offsets
    kStep,   // before an instruction for which RunUntil::step was true
    kPaused, // pause() was called
};

// False for the stops after which the program can go on.
inline bool ends_program(Stop stop) { return stop != Stop::kBreak && stop != Stop::kStep && stop != Stop::kPaused; }

// The processor's registers as a debugger sees them.
struct CpuRegisters {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0, ebp = 0, esp = 0;
    uint32_t eip = 0, eflags = 0;
    uint16_t cs = 0, ds = 0, es = 0, ss = 0;
};

struct RunResult {
    Stop stop = Stop::kExited;
    int return_code = 0; // kExited: the program's return code
    std::string message; // what ended the program, for all but kExited, kDivideOverflow and the debugger's stops
    // The offset in the segment (IP) of the instruction at the stop: the INT
    // or RET that ended the program, the instruction that faulted or divided,
    // for a limit or a debugger's stop the next instruction to run. (An image
    // offset is this minus kLoadOffset.)
    uint16_t stop_offset = 0;
    CpuRegisters registers; // at the stop
    // False for a stop from another thread (the time limit, pause()) in a
    // run without the stop gate (RunUntil::pausable): stop_offset and IP are
    // then the start of the block that was running, and the registers and
    // memory may be some instructions further on (remote_stop.h). The
    // program cannot go on from such a stop; it names where it was.
    bool exact = true;
    uint64_t instructions = 0; // executed so far, when counted
    double seconds = 0;        // time of the emulation so far, waits for input left out
};

// Where a run in pieces stops, besides the ends of the program and the
// limits. The instruction a run starts at always runs (neither a
// breakpoint nor `step` stops before it), so that each run makes progress
// and one that stopped at a breakpoint goes on past it.
struct RunUntil {
    std::vector<uint16_t> offsets; // before the instruction at any of these segment offsets
    // When set, called as the instruction at one of `offsets` is about to
    // run: false runs it without a stop. A debugger decides there (a
    // breakpoint's condition, a step's depth) at the cost of a call at those
    // instructions only, not of a stop and a new start of the run.
    std::function<bool(uint16_t offset)> at_offset;
    // Called before every instruction after the first with its offset: true
    // stops before it (kStep); `[](uint16_t) { return true; }` steps one
    // instruction. One call per instruction: for stepping only, it slows
    // the run down.
    std::function<bool(uint16_t offset)> step;
    // The stop gate: pause() and the time limit stop this run exactly, at
    // the start of the next translated block, so that it can go on. It
    // costs a call at every block (a fifth more time in call-heavy code);
    // without it such a stop is inexact (RunResult::exact).
    bool pausable = false;
};

class Machine {
public:
    static constexpr uint16_t kSegment = 0x1000; // where the program's segment starts

    explicit Machine(const ServiceTable& services) : services_(services) {}
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Builds the processor with `memory` (the 64 KiB segment) as its memory.
    bool load(const std::vector<uint8_t>& memory, bool fast_stores, std::string& error);

    // Runs the program to its end or a limit.
    RunResult run(const Limits& limits) { return run(limits, RunUntil{}); }
    // Runs until the program ends, a limit is reached (the time and the
    // instructions counted over all pieces) or `until` stops it. After a
    // stop that does not end the program the next run goes on from there;
    // after an end it answers the same result again.
    RunResult run(const Limits& limits, const RunUntil& until);
    // Stops the run that is going on in another thread (kPaused), or the
    // next one before its first instruction. Exactly in a run with the stop
    // gate (RunUntil::pausable); without it the stop is inexact and ends the
    // program. A run waiting for input stops once the input is read.
    // Thread-safe.
    void pause();

    // Between runs: the processor and the segment's memory. Offsets wrap
    // within the segment; false when the engine refuses.
    CpuRegisters registers() const;
    bool set_registers(const CpuRegisters& registers);
    bool read_memory(uint16_t offset, void* data, size_t size) const;
    // Translated code of the bytes written is dropped, so that written
    // instructions run as written.
    bool write_memory(uint16_t offset, const void* data, size_t size);

    // Whether stores take the fast path (store_path.h) and how often the
    // translation cache was flushed (translation_cache.h), for --stats.
    bool fast_stores() const { return store_path::enabled(wraps_.stores); }
    uint64_t cache_flushes() const { return wraps_.cache.flushes; }

    // For a watcher with hooks of its own (the tracer): the processor, and
    // a way to stop it and start it again where it stands without the code
    // it has translated so far (e.g. once a hook is removed).
    uc_engine* engine() const { return uc_; }
    bool running() const { return running_; }
    void restart();

private:
    static void on_interrupt(uc_engine* uc, uint32_t number, void* self);
    static void on_instruction(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    static void on_breakpoint(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    static void on_step(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    static void on_gate(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    void stop_from_another_thread();
    void interrupt(uint32_t number);
    // `int_at`: the offset of the INT instruction, or kBehindIp.
    void service(uint32_t number, int int_at);
    static constexpr int kBehindIp = -1; // the two bytes before IP
    void stop_after_service(const Outcome& outcome, uint16_t int_at, const Registers& regs,
                            const std::function<std::string()>& function);
    void finish(Stop stop, const std::string& message, uint16_t at);
    void stop_before(Stop stop, uint64_t address, uint64_t order);
    static uint16_t stopped_at(uc_engine* uc, uint64_t address);
    void fault_from(uc_err err);
    bool halted_with_interrupts();
    void prepare(const Limits& limits, const RunUntil& until);
    void set_breakpoints(const std::vector<uint16_t>& offsets);
    void drop_translations(uint16_t offset, size_t size);
    void run_pieces(const Limits& limits, Watchdog* watchdog); // null: no time left
    uint16_t reg16(int id) const;
    uint32_t eip() const;                   // beyond FFFFh once the program ran off its segment
    uint8_t byte_at(uint16_t offset) const; // CS:offset
    uint8_t byte_at(uint16_t segment, uint16_t offset) const;
    static std::string hex(unsigned value, int digits);
    static std::string at(uint16_t offset) { return "at offset " + hex(offset, 4) + "h"; }

    // The segment's bytes, which the engine is given as its memory, so that
    // the stores the machine writes itself (store_path.h) and the bytes the
    // machine reads need no call into Unicorn. Freed after the engine.
    struct alignas(4096) Segment {
        uint8_t bytes[kSegmentSize] = {};
    };
    std::unique_ptr<Segment> segment_;

    const ServiceTable& services_;
    EngineWraps wraps_;
    uc_engine* uc_ = nullptr;
    bool finished_ = false;
    bool limit_hit_ = false;
    bool running_ = false;
    bool restart_ = false;
    uint64_t max_instructions_ = 0;
    double waited_ = 0;
    double ran_ = 0; // seconds of the pieces before this one
    RunResult result_;

    // The hooks of runs in pieces. Unicorn calls a code hook in the order
    // the hooks were added and calls none after one that stops: `order`
    // tells whether the counting hook saw an instruction a stop comes before.
    uint64_t hooks_added_ = 0;
    uint64_t counting_order_ = 0; // 0: not counting
    uc_hook counting_hook_ = 0;
    std::vector<uint16_t> breakpoints_;
    std::vector<uc_hook> breakpoint_hooks_;
    uint64_t breakpoints_order_ = 0;
    uc_hook step_hook_ = 0;
    uint64_t step_order_ = 0;
    std::function<bool(uint16_t)> step_;
    std::function<bool(uint16_t)> at_offset_;
    uint64_t resumed_at_ = ~uint64_t{0}; // the linear address the piece started at, until it has run
    bool step_starts_ = false;           // the step hook has not yet seen the piece's first instruction
    bool stopped_before_ = false;        // a breakpoint or step stopped the piece

    // Stops asked for by other threads: the watchdog, pause().
    std::mutex pause_mutex_;
    std::atomic<bool> pause_requested_{false};
    Watchdog* watchdog_ = nullptr; // of the run going on, under pause_mutex_
    uc_hook gate_hook_ = 0;
    bool gated_ = false;                   // the stop gate is up for this run, under pause_mutex_
    bool emulating_ = false;               // a run is going on, under pause_mutex_
    std::atomic<bool> gate_closed_{false}; // it stops the run at the next block
    std::atomic<bool> inexact_{false};     // a stop from another thread came without the gate
};

} // namespace tavorun
