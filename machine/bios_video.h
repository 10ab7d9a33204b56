// The BIOS video services the generated programs use, INT 10h functions
// 0Fh (get video mode), 02h (set cursor), 03h (read cursor) and 06h (scroll
// window up), on the 80 x 25 text screen of video mode 3.
#pragma once

#include "cpu.h"
#include "screen.h"
#include "services.h"
#include "terminal.h"

namespace tavorun {

class BiosVideo {
public:
    BiosVideo(Screen& screen, Terminal& output) : screen_(screen), output_(output) {}

    Outcome int10(Registers& regs);

private:
    // False when AH names a function that is not serviced.
    bool service(Registers& regs);

    Screen& screen_;
    Terminal& output_;
};

} // namespace tavorun
