// The PC that runs the program: Unicorn's x86 processor in real mode with
// one 64 KiB segment of memory (CS = DS = ES = SS), whose interrupts reach
// the DOS and BIOS services of tavo-run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <unicorn/unicorn.h>

#include "services.h"
#include "watchdog.h"

namespace tavorun {

struct Limits {
    double seconds = 60;       // time limit of the emulation; 0: none
    uint64_t instructions = 0; // instruction limit; 0: none
    bool count = false;        // count the instructions executed
};

enum class Stop {
    kExited,         // INT 20h, INT 21h function 4Ch, or a RET to offset 0
    kDivideOverflow, // division by zero or a quotient too large
    kNotServiced,    // an interrupt or function tavo-run does not service
    kTimeLimit,
    kInstructionLimit,
    kFault,           // invalid instruction, memory outside the segment, halt
    kOutputFailed,    // standard output cannot be written
    kWaitingForInput, // a read found the input used up (--stop-at-input-end)
};

struct RunResult {
    Stop stop = Stop::kExited;
    int return_code = 0;       // kExited: the program's return code
    std::string message;       // what ended the program, for all but kExited and kDivideOverflow
    uint64_t instructions = 0; // when counted
    double seconds = 0;        // time of the emulation, waits for input left out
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
    RunResult run(const Limits& limits);

    // For a watcher with hooks of its own (the tracer): the processor, and
    // a way to stop it and start it again where it stands without the code
    // it has translated so far (e.g. once a hook is removed).
    uc_engine* engine() const { return uc_; }
    bool running() const { return running_; }
    void restart();

private:
    static void on_interrupt(uc_engine* uc, uint32_t number, void* self);
    static void on_instruction(uc_engine* uc, uint64_t address, uint32_t size, void* self);
    void interrupt(uint32_t number);
    void service(uint32_t number, uint16_t at);
    void finish(Stop stop, const std::string& message);
    void fault_from(uc_err err);
    bool halted_with_interrupts();
    uint16_t reg16(int id) const;
    uint32_t eip() const; // beyond FFFFh once the program ran off its segment
    uint8_t byte_at(uint16_t offset) const;
    static std::string hex(unsigned value, int digits);
    static std::string at(uint16_t offset) { return "at offset " + hex(offset, 4) + "h"; }

    const ServiceTable& services_;
    uc_engine* uc_ = nullptr;
    Watchdog* watchdog_ = nullptr;
    bool finished_ = false;
    bool limit_hit_ = false;
    bool running_ = false;
    bool restart_ = false;
    uint64_t max_instructions_ = 0;
    double waited_ = 0;
    RunResult result_;
};

} // namespace tavorun
