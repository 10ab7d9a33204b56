#include "bios_video.h"

namespace tavorun {

Outcome BiosVideo::int10(Registers& regs)
{
    if (!service(regs))
        return Outcome{Outcome::kNotServiced};
    if (output_.write_failed())
        return Outcome{Outcome::kOutputFailed};
    return Outcome{};
}

bool BiosVideo::service(Registers& regs)
{
    switch (regs.ah()) {
    case 0x0F: // AL = video mode, AH = columns, BH = active page
        regs.set_al(0x03);
        regs.set_ah(Screen::kColumns);
        regs.set_bh(0);
        return true;
    case 0x02: {
        Terminal::ScreenChange change(output_);
        screen_.set_cursor(regs.bh(), Screen::Cursor{regs.dh(), regs.dl()});
        return true;
    }
    case 0x03: { // DH, DL = row, column; CH, CL = first and last scan line of the cursor
        Screen::Cursor at = screen_.cursor(regs.bh());
        regs.set_dx(static_cast<uint16_t>(at.row << 8 | at.column));
        regs.set_cx(0x0607);
        return true;
    }
    case 0x06: {
        Terminal::ScreenChange change(output_);
        screen_.scroll_up(regs.al(), regs.bh(), regs.ch(), regs.cl(), regs.dh(), regs.dl());
        return true;
    }
    default: return false;
    }
}

} // namespace tavorun
