/*
 * Reads and writes the program's memory byte by byte through Unicorn, reporting a failed access as
 * false.
 */
#include "cpu.h"

namespace tavorun {

bool GuestMemory::read_byte(uint16_t segment, uint16_t offset, uint8_t& value) const
{
    return uc_mem_read(uc_, linear(segment, offset), &value, 1) == UC_ERR_OK;
}

bool GuestMemory::write_byte(uint16_t segment, uint16_t offset, uint8_t value)
{
    return uc_mem_write(uc_, linear(segment, offset), &value, 1) == UC_ERR_OK;
}

} // namespace tavorun
