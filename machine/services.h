// The services of the emulated PC, one row per interrupt: the machine looks
// up the interrupt a program calls and runs the row's handler. A new service
// is one row in services.cpp and one file with its handler.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "cpu.h"

namespace tavorun {

class BiosVideo;
class Dos;

// What a service call asks of the machine.
struct Outcome {
    enum Kind {
        kContinue,
        kExit,            // the program ends with return_code
        kDivideOverflow,  // DOS ends the program after a divide error
        kNotServiced,     // the function in AH is not serviced
        kBadBuffer,       // the record at DS:DX lies outside the program's memory
        kOutputFailed,    // standard output cannot be written
        kOutputLimit,     // the output went beyond the cap of a console in memory
        kWaitingForInput, // a read found the input used up (--stop-at-input-end)
    };
    Kind kind = kContinue;
    int return_code = 0;
};

// The fields of Registers, as bits of Service::registers.
enum RegisterBits : uint8_t { kEax = 1, kEbx = 2, kEcx = 4, kEdx = 8, kDs = 16, kAllRegisters = 31 };

struct Service {
    uint8_t interrupt;
    bool has_functions; // AH selects the function (messages name it)
    std::function<Outcome(Registers&, GuestMemory&)> handle;
    // True for a call that waits for input: its time is not counted against
    // the time limit. Null: no call does.
    bool (*waits_for_input)(const Registers&) = nullptr;
    // The registers `handle` reads or writes (RegisterBits): only these are
    // read from the processor, since each read costs (Machine::interrupt).
    uint8_t registers = kAllRegisters;
};

using ServiceTable = std::vector<Service>;

// The DOS and BIOS services that generated programs use.
ServiceTable pc_services(Dos& dos, BiosVideo& video);

} // namespace tavorun
