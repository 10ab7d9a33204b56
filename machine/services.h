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

struct Service {
    uint8_t interrupt;
    bool has_functions; // AH selects the function (messages name it)
    std::function<Outcome(Registers&, GuestMemory&)> handle;
    // True for a call that waits for input: its time is not counted against
    // the time limit. Null: no call does.
    bool (*waits_for_input)(const Registers&) = nullptr;
};

using ServiceTable = std::vector<Service>;

// The DOS and BIOS services that generated programs use.
ServiceTable pc_services(Dos& dos, BiosVideo& video);

} // namespace tavorun
