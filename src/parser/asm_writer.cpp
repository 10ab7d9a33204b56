#include "parser/asm_writer.h"

namespace {

bool fits_in_byte(std::int32_t value) { return value >= -128 && value <= 127; }

// NASM takes neither a zero byte nor a line end nor ^Z between quotes.
bool needs_number(unsigned char ch) { return ch == 0 || ch == 10 || ch == 13 || ch == 26; }

// The cell's label between brackets: "[_label<n>_]" or "[_loclabel<n>_]".
CLine& operator<<(CLine& line, TCell cell)
{
    if (cell.kind == TCell::GLOBAL)
        line << "[_label" << cell.n << "_]";
    else if (cell.kind == TCell::LOCAL)
        line << "[_loclabel" << cell.n << "_]";
    return line;
}

// The same without its closing "_]", which the caller writes in any case.
CLine& open_cell(CLine& line, TCell cell)
{
    if (cell.kind == TCell::GLOBAL)
        line << "[_label" << cell.n;
    else if (cell.kind == TCell::LOCAL)
        line << "[_loclabel" << cell.n;
    return line;
}

} // namespace

void CAsmWriter::Instruction(long bytes)
{
    const bool fitted = image_bytes <= MAX_COM_IMAGE;
    image_bytes += bytes;
    if (fitted && image_bytes > MAX_COM_IMAGE) {
        out.Stop();
        if (too_large)
            too_large();
    }
}

void CAsmWriter::Prologue()
{
    Instruction(1 + 1 + 2);
    CLine(out) << "BITS 16" << EOL << "ORG 100H" << EOL << EOL << "PUSH CS" << EOL << "POP DS" << EOL << "JMP _ENTRY_"
               << EOL << EOL << EOL;
}

void CAsmWriter::ProcLabel(long n) { CLine(out) << EOL << "_proc" << n << "_:" << EOL; }

void CAsmWriter::Retn()
{
    Instruction(1);
    CLine(out) << "RETN" << EOL;
}

void CAsmWriter::EntryLabel() { CLine(out) << EOL << "_ENTRY_:" << EOL; }

void CAsmWriter::ProgramEnd()
{
    Instruction(2);
    CLine(out) << EOL << EOL << "INT 20H" << EOL;
}

void CAsmWriter::FileEnd() { CLine(out) << EOL << EOL << "END" << EOL; }

void CAsmWriter::PushNumber(std::int32_t value)
{
    Instruction(fits_in_byte(value) ? 3 : 6);
    CLine(out) << "PUSH DWORD " << static_cast<long>(value) << EOL;
}

void CAsmWriter::PushCell(TCell cell)
{
    Instruction(5);
    CLine line(out);
    line << "PUSH DWORD " << cell << EOL;
}

void CAsmWriter::PopCell(TCell cell)
{
    Instruction(5);
    CLine line(out);
    line << "POP DWORD " << cell << EOL;
}

void CAsmWriter::Call(std::string_view routine)
{
    Instruction(3);
    CLine(out) << "CALL " << routine << EOL;
}

void CAsmWriter::CallProc(long n)
{
    Instruction(3);
    CLine(out) << "CALL _proc" << n << "_" << EOL;
}

void CAsmWriter::EmptyLine() { CLine(out) << EOL; }

// The left value ends in EAX, the right one in EBX.
void CAsmWriter::Compare()
{
    Instruction(2 + 2 + 3);
    CLine(out) << EOL << "POP EBX" << EOL << "POP EAX" << EOL << "CMP EAX,EBX" << EOL;
}

void CAsmWriter::Jump(std::string_view mnemonic, std::string_view family, long n)
{
    Instruction(2);
    CLine(out) << mnemonic << " " << family << n << "_" << EOL;
}

void CAsmWriter::Label(std::string_view family, long n) { CLine(out) << family << n << "_:" << EOL; }

void CAsmWriter::PopForLimit(long f)
{
    Instruction(5);
    CLine(out) << "POP DWORD [_forvar" << f << "_]" << EOL;
}

// Of an undefined variable only the closing "_]" remains, in this line and
// in the step line.
void CAsmWriter::LoadForVariable(TCell cell)
{
    Instruction(4);
    CLine line(out);
    if (cell.kind != TCell::NONE)
        line << "MOV EAX, ";
    open_cell(line, cell) << "_]" << EOL;
}

void CAsmWriter::CompareForLimit(long f)
{
    Instruction(5);
    CLine(out) << "CMP EAX,DWORD [_forvar" << f << "_]" << EOL;
}

void CAsmWriter::ForStep(long f, std::string_view mnemonic, TCell cell)
{
    Instruction(5);
    CLine line(out);
    line << "_forstart" << f << "_: " << mnemonic << " DWORD ";
    open_cell(line, cell) << "_]" << EOL;
}

void CAsmWriter::PushStringAddress(long n)
{
    Instruction(3);
    CLine(out) << "PUSH WORD _string" << n << "_" << EOL;
}

void CAsmWriter::PushCellAddress(TCell cell)
{
    Instruction(3);
    CLine(out) << (cell.kind == TCell::GLOBAL ? "PUSH WORD _label" : "PUSH WORD _loclabel") << cell.n << "_" << EOL;
}

void CAsmWriter::AddImmediate(std::string_view mnemonic, TCell cell, std::int32_t value)
{
    Instruction(fits_in_byte(value) ? 6 : 9);
    CLine line(out);
    line << mnemonic << " " << cell << ", DWORD " << static_cast<long>(value) << EOL;
}

void CAsmWriter::IncDecCell(std::string_view mnemonic, TCell cell)
{
    Instruction(5);
    CLine line(out);
    line << mnemonic << " DWORD " << cell << EOL;
}

void CAsmWriter::CellDefinition(std::string_view family, long n)
{
    Instruction(4);
    CLine(out) << family << n << "_     DD 0" << EOL;
}

// Runs of ordinary bytes go between single quotes; the bytes NASM cannot
// take there are written as numbers, so no source text can break the line.
void CAsmWriter::StringDefinition(long n, const char* text, std::size_t length)
{
    Instruction(static_cast<long>(length) + 1);
    CLine(out) << "_string" << n << "_     DB ";
    if (length == 0)
        out.Write("''", 2);
    std::size_t i = 0;
    while (i < length) {
        if (i > 0)
            out.Write(",", 1);
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (needs_number(ch)) {
            CLine(out) << static_cast<long>(ch);
            ++i;
        } else {
            std::size_t run = i;
            while (run < length && !needs_number(static_cast<unsigned char>(text[run])))
                ++run;
            out.Write("'", 1);
            out.Write(text + i, run - i);
            out.Write("'", 1);
            i = run;
        }
    }
    out.Write(",0\r\n", 4);
}

void CAsmWriter::Text(const char* text, std::size_t length, long bytes)
{
    Instruction(bytes);
    out.Write(text, length);
}
