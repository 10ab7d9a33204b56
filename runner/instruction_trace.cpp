/*
 * Writes a tab-separated row for each instruction of the program's image, from a Unicorn code hook
 * that fires before the instruction runs. attach() writes the header and sets the hook, on_code()
 * turns the linear address into an offset and record() builds the row. Because the hook comes
 * first, the registers are those the instruction finds, and changes() reports what the previous
 * one did by comparing the variables' cells with a saved copy. The map is held by reference and
 * must outlive the tracer.
 */
#include "instruction_trace.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "machine/image.h"
#include "trace_hook.h"

namespace tavorun {

namespace {

constexpr uint64_t kSegmentBase = uint64_t{Machine::kSegment} << 4;
constexpr uint64_t kImageBase = kSegmentBase + kLoadOffset;
constexpr int kStackWords = 8;

// The registers of a row, in its columns' order (IP comes from the hook).
constexpr int kRegisters[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX, UC_X86_REG_EDX,   UC_X86_REG_ESI,
                              UC_X86_REG_EDI, UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EFLAGS};

// Writes the low `digits` hex digits, highest first, and drops what lies above them: 12345h with 4
// digits gives 2345.
void append_hex(std::string& text, uint32_t value, int digits)
{
    static const char kDigits[] = "0123456789ABCDEF";
    for (int i = digits - 1; i >= 0; --i)
        text += kDigits[(value >> (4 * i)) & 15];
}

int32_t cell_value(const std::vector<uint8_t>& cells, std::size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, cells.data() + at, sizeof value);
    return static_cast<int32_t>(value);
}

} // namespace

InstructionTracer::InstructionTracer(const tavo::ProgramMap& map, std::size_t image_size, uint64_t limit,
                                     std::FILE* out)
    : map_(map), image_size_(image_size), limit_(limit), out_(out)
{
    // Starts at the largest value so that the first variable lowers it. Variables at 200h and 208h
    // give the range 200h to 20Ch, 12 bytes that one read fetches for each row.
    data_begin_ = UINT32_MAX;
    for (const tavo::MappedVariable& v : map_.variables) {
        data_begin_ = std::min(data_begin_, v.offset);
        data_end_ = std::max(data_end_, v.offset + 4);
    }
    if (map_.variables.empty())
        data_begin_ = 0;
    cells_.assign(data_end_ - data_begin_, 0); // every cell starts as DD 0
    cells_before_ = cells_;
}

bool InstructionTracer::attach(Machine& machine, std::string& error)
{
    machine_ = &machine;
    uc_ = machine.engine();
    std::fputs("row\tstep\tline\tnas\tip\teax\tebx\tecx\tedx\tesi\tedi\tebp\tesp\tflags\tstack\tchanges\n", out_);
    // The hook's end address is inclusive. With no image it would lie before the start, which
    // Unicorn takes to mean every address.
    if (image_size_ == 0)
        return true;
    const uc_err err = uc_hook_add(uc_, &hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&InstructionTracer::on_code),
                                   this, kImageBase, kImageBase + image_size_ - 1);
    if (err != UC_ERR_OK) {
        error = std::string("cannot record the program's instructions: ") + uc_strerror(err);
        return false;
    }
    tracing_ = true;
    return true;
}

void InstructionTracer::on_code(uc_engine*, uint64_t address, uint32_t, void* self)
{
    InstructionTracer& t = *static_cast<InstructionTracer*>(self);
    if (t.tracing_)
        t.record(static_cast<uint16_t>(address - kSegmentBase));
}

void InstructionTracer::record(uint16_t offset)
{
    // Checked before the row is counted: with a limit of 3, rows 1 to 3 are written and the fourth
    // instruction writes the closing line instead.
    if (limit_ > 0 && rows_ >= limit_) {
        std::fprintf(out_, "# instruction limit of %llu rows reached: the run went on without the record\n",
                     static_cast<unsigned long long>(limit_));
        stop_tracing();
        return;
    }
    const uint32_t at = uint32_t{offset} - kLoadOffset;
    const long line = map_.line_at(at);
    // A step as the trace table counts them: a move into another line's code.
    if (line != tavo::NO_SOURCE_LINE && line != line_) {
        line_ = line;
        ++step_;
    }
    uint32_t values[std::size(kRegisters)] = {};
    void* slots[std::size(kRegisters)];
    for (std::size_t i = 0; i < std::size(kRegisters); ++i)
        slots[i] = &values[i];
    uc_reg_read_batch(uc_, const_cast<int*>(kRegisters), slots, static_cast<int>(std::size(kRegisters)));
    const tavo::MappedNasLine* nas = map_.nas_line_at(at);
    ++rows_;
    row_ = std::to_string(rows_) + '\t' + std::to_string(step_) + '\t' + std::to_string(line_) + '\t' +
           std::to_string(nas != nullptr ? nas->number : 0) + '\t';
    append_hex(row_, offset, 4);
    for (std::size_t i = 0; i < 8; ++i) {
        row_ += '\t';
        append_hex(row_, values[i], 8);
    }
    row_ += '\t';
    append_hex(row_, values[8], 4);
    row_ += '\t';
    const uint32_t sp = values[7] & 0xFFFF;
    uint8_t words[2 * kStackWords] = {};
    // The topmost word lies at kInitialSp. With SP there the count is 1, and 4 bytes lower it is
    // 3. An SP above the top gives 0, as the unsigned subtraction would wrap.
    const uint32_t count = std::min<uint32_t>(kStackWords, sp < kInitialSp + 2u ? (kInitialSp + 2u - sp) / 2 : 0);
    if (count > 0 && uc_mem_read(uc_, kSegmentBase + sp, words, 2 * count) == UC_ERR_OK)
        for (uint32_t w = 0; w < count; ++w) {
            if (w > 0)
                row_ += ' ';
            append_hex(row_, uint32_t{words[2 * w]} | uint32_t{words[2 * w + 1]} << 8, 4);
        }
    row_ += '\t';
    row_ += changes();
    row_ += '\n';
    std::fwrite(row_.data(), 1, row_.size(), out_);
}

// The variables changed since the last row, by the instruction before this one.
std::string InstructionTracer::changes()
{
    std::string text;
    // When the read fails, cells_before_ stays as it was, so a change missed here can still show
    // in a later row.
    if (cells_.empty() || uc_mem_read(uc_, kImageBase + data_begin_, cells_.data(), cells_.size()) != UC_ERR_OK)
        return text;
    if (cells_ == cells_before_)
        return text;
    for (const tavo::MappedVariable& v : map_.variables) {
        const std::size_t at = v.offset - data_begin_;
        if (std::memcmp(cells_.data() + at, cells_before_.data() + at, 4) == 0)
            continue;
        if (!text.empty())
            text += ' ';
        text += v.shown + "=" + std::to_string(cell_value(cells_, at));
    }
    cells_before_ = cells_;
    return text;
}

void InstructionTracer::stop_tracing()
{
    // Cleared first, so that on_code() ignores a call that still arrives.
    tracing_ = false;
    drop_trace_hook(uc_, hook_, machine_);
}

void InstructionTracer::finish()
{
    tracing_ = false;
    // Pushes the buffered rows out, so that a failed write shows in write_failed() afterwards.
    std::fflush(out_);
}

} // namespace tavorun
