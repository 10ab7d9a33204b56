// What the services see of the processor: the registers an interrupt
// passes its arguments in, and the memory the program can reach.
#pragma once

#include <cstddef>
#include <cstdint>

#include <unicorn/unicorn.h>

namespace tavorun {

struct Registers {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    uint16_t ds = 0;

    uint8_t ah() const { return static_cast<uint8_t>(eax >> 8); }
    uint8_t al() const { return static_cast<uint8_t>(eax); }
    uint8_t bh() const { return static_cast<uint8_t>(ebx >> 8); }
    uint8_t ch() const { return static_cast<uint8_t>(ecx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(ecx); }
    uint8_t dh() const { return static_cast<uint8_t>(edx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(edx); }
    uint16_t dx() const { return static_cast<uint16_t>(edx); }

    void set_al(uint8_t v) { eax = (eax & 0xFFFFFF00u) | v; }
    void set_ah(uint8_t v) { eax = (eax & 0xFFFF00FFu) | (uint32_t{v} << 8); }
    void set_bh(uint8_t v) { ebx = (ebx & 0xFFFF00FFu) | (uint32_t{v} << 8); }
    void set_cx(uint16_t v) { ecx = (ecx & 0xFFFF0000u) | v; }
    void set_dx(uint16_t v) { edx = (edx & 0xFFFF0000u) | v; }
};

// Memory addressed as segment:offset. Offsets wrap within their segment as
// they do for 16-bit code; the result is false where nothing is mapped.
class GuestMemory {
public:
    explicit GuestMemory(uc_engine* uc) : uc_(uc) {}
    bool read_byte(uint16_t segment, uint16_t offset, uint8_t& value) const;
    bool write_byte(uint16_t segment, uint16_t offset, uint8_t value);

private:
    static uint64_t linear(uint16_t segment, uint16_t offset) { return (uint64_t{segment} << 4) + offset; }
    uc_engine* uc_;
};

} // namespace tavorun
