// The DOS services the generated programs use: INT 20h and INT 21h
// functions 02h (character output), 0Ah (buffered line input) and, for
// programs that end that way, 4Ch (terminate with a return code); and the
// divide error, which DOS answers with "Divide overflow".
#pragma once

#include <cstdint>

#include "console_input.h"
#include "cpu.h"
#include "screen.h"
#include "services.h"
#include "terminal.h"

namespace tavorun {

class Dos {
public:
    // `stop_at_input_end`: a read that finds the input used up stops the
    // program (kWaitingForInput) instead of reading an empty line, so that
    // a front end can ask for the next line and run the program again.
    Dos(Screen& screen, Terminal& output, ConsoleInput& input, bool stop_at_input_end = false)
        : screen_(screen), output_(output), input_(input), stop_at_input_end_(stop_at_input_end)
    {
    }

    Outcome int20();
    Outcome int21(Registers& regs, GuestMemory& memory);
    Outcome divide_error();
    static bool waits_for_input(const Registers& regs) { return regs.ah() == 0x0A; }

    // Console output as function 02h writes it: to standard output and on the screen.
    void write_char(uint8_t c);

private:
    // A message DOS writes on the console itself, not to standard output
    // (tavo-run prints it on standard error): it only reaches the screen.
    void console_message(const char* text);
    Outcome buffered_input(const Registers& regs, GuestMemory& memory);

    Screen& screen_;
    Terminal& output_;
    ConsoleInput& input_;
    bool stop_at_input_end_;
};

} // namespace tavorun
