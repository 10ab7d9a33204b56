/*
 * Copies the used part of the machine's stack and walks it from the oldest word towards SP,
 * keeping the words that continue a chain of calls from the main program.
 */
#include "call_stack.h"

#include "machine/image.h"

namespace tavodap {

std::vector<ActiveCall> active_calls(const DebugProgram& program, const CodePlaces& places,
                                     const tavorun::Machine& machine)
{
    std::vector<ActiveCall> calls;
    const uint16_t sp = static_cast<uint16_t>(machine.registers().esp);
    if (sp >= tavorun::kInitialSp)
        return calls;
    std::vector<uint8_t> stack(tavorun::kInitialSp - sp);
    if (!machine.read_memory(sp, stack.data(), stack.size()))
        return calls;
    int owner = kMainProgram;
    for (std::size_t at = stack.size(); at >= 2; at -= 2) {
        const uint16_t word = static_cast<uint16_t>(stack[at - 2] | stack[at - 1] << 8);
        if (word < tavorun::kLoadOffset)
            continue;
        const tavo::CallSite* call = program.map.call_returning_to(uint32_t{word} - tavorun::kLoadOffset);
        // The call must lie in the code of the procedure entered last; its target then becomes the
        // owner.
        if (call == nullptr || places.owner_of(word) != owner)
            continue;
        calls.push_back({static_cast<int>(call->procedure), call->line, word});
        owner = static_cast<int>(call->procedure);
    }
    return calls;
}

// Each call pushes one 2-byte return address, so depth 3 gives kInitialSp - 6.
uint16_t line_stack_pointer(std::size_t depth) { return static_cast<uint16_t>(tavorun::kInitialSp - 2 * depth); }

} // namespace tavodap
