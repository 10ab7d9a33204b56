#include "dos.h"

namespace tavorun {

void Dos::write_char(uint8_t c)
{
    Terminal::ScreenChange change(output_);
    screen_.write_char(c);
    output_.program_byte(c);
}

void Dos::console_message(const char* text)
{
    Terminal::ScreenChange change(output_);
    for (const char* p = text; *p != 0; ++p)
        screen_.write_char(static_cast<uint8_t>(*p));
}

Outcome Dos::int20() { return Outcome{Outcome::kExit, 0}; }

Outcome Dos::divide_error()
{
    console_message("Divide overflow\r\n");
    return Outcome{Outcome::kDivideOverflow};
}

Outcome Dos::int21(Registers& regs, GuestMemory& memory)
{
    Outcome outcome;
    switch (regs.ah()) {
    case 0x02:
        write_char(regs.dl());
        regs.set_al(regs.dl()); // DOS returns the character written
        break;
    case 0x0A: outcome = buffered_input(regs, memory); break;
    case 0x4C: return Outcome{Outcome::kExit, regs.al()};
    default: return Outcome{Outcome::kNotServiced};
    }
    // The program stops at the first write that fails, not after the rest
    // of its output is lost as well.
    if (output_.capped())
        return Outcome{Outcome::kOutputLimit};
    if (output_.write_failed())
        return Outcome{Outcome::kOutputFailed};
    return outcome;
}

// Function 0Ah reads one line into the record at DS:DX: byte 0 is its
// capacity (the final CR included), byte 1 receives the number of characters
// read, the characters and a CR follow. DOS echoes what it reads, so with
// redirected input the output holds the line and the CR, as it does under
// DOS. A full record takes no more characters: each one beyond is answered
// with BEL, as DOS does. BS takes back the last character. The line ends
// with CR, LF or CR LF; the end of input ends it as well, so that a read at
// the end of input gives an empty line. Only a line end is echoed as a CR:
// past the end of the input DOS echoes nothing. With stop_at_input_end_, a
// read that finds no key at all stops the program there instead; a last
// line without its line end is still a line.
Outcome Dos::buffered_input(const Registers& regs, GuestMemory& memory)
{
    const uint16_t ds = regs.ds;
    const uint16_t dx = regs.dx();
    uint8_t capacity = 0;
    if (!memory.read_byte(ds, dx, capacity))
        return Outcome{Outcome::kBadBuffer};
    if (capacity == 0)
        return Outcome{}; // no room, not even for the CR

    output_.flush(); // what the program wrote, before waiting for input
    input_.begin_line(output_.is_terminal());
    uint8_t count = 0;
    bool line_end = false;
    bool key_read = false;
    for (;;) {
        if (input_.is_terminal())
            output_.flush(); // the echo of each key as it is typed
        int key = input_.next_key();
        if (key == ConsoleInput::kEnd && stop_at_input_end_ && !key_read) {
            input_.end_line();
            return Outcome{Outcome::kWaitingForInput};
        }
        if (key == ConsoleInput::kEnd)
            break;
        key_read = true;
        if (key == '\n' || key == '\r') {
            if (key == '\r')
                input_.skip_line_feed();
            line_end = true;
            break;
        }
        if (key == 8) {
            if (count > 0) {
                --count;
                write_char(8);
                write_char(' ');
                write_char(8);
            }
            continue;
        }
        if (count + 1 >= capacity) {
            write_char(7);
            continue;
        }
        uint8_t c = static_cast<uint8_t>(key);
        if (!memory.write_byte(ds, static_cast<uint16_t>(dx + 2 + count), c)) {
            input_.end_line();
            return Outcome{Outcome::kBadBuffer};
        }
        ++count;
        write_char(c);
    }
    input_.end_line();
    if (line_end)
        write_char('\r');
    if (!memory.write_byte(ds, static_cast<uint16_t>(dx + 1), count) ||
        !memory.write_byte(ds, static_cast<uint16_t>(dx + 2 + count), '\r'))
        return Outcome{Outcome::kBadBuffer};
    return Outcome{};
}

} // namespace tavorun
