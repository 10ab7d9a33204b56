#include "services.h"

#include "bios_video.h"
#include "dos.h"

namespace tavorun {

ServiceTable pc_services(Dos& dos, BiosVideo& video)
{
    // Interrupt 0 is the divide error, and a program's own INT 00h reaches
    // the same DOS handler.
    return {
        {0x00, false, [&dos](Registers&, GuestMemory&) { return dos.divide_error(); }, nullptr, 0},
        {0x10, true, [&video](Registers& regs, GuestMemory&) { return video.int10(regs); }, nullptr,
         kEax | kEbx | kEcx | kEdx},
        {0x20, false, [&dos](Registers&, GuestMemory&) { return dos.int20(); }, nullptr, 0},
        {0x21, true, [&dos](Registers& regs, GuestMemory& memory) { return dos.int21(regs, memory); },
         Dos::waits_for_input, kEax | kEdx | kDs},
    };
}

} // namespace tavorun
