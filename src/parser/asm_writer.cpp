#include "parser/asm_writer.h"

namespace {

bool fits_in_byte(std::int32_t value) { return value >= -128 && value <= 127; }

// NASM takes neither a zero byte nor a line end nor ^Z between quotes.
bool needs_number(unsigned char ch) { return ch == 0 || ch == 10 || ch == 13 || ch == 26; }

} // namespace

void CAsmWriter::CellOperand(TCell cell)
{
    if (cell.kind == TCell::GLOBAL)
        out << "[_label" << cell.n << "_]";
    else if (cell.kind == TCell::LOCAL)
        out << "[_loclabel" << cell.n << "_]";
}

void CAsmWriter::Prologue()
{
    out << "BITS 16" << EOL << "ORG 100H" << EOL << EOL;
    out << "PUSH CS" << EOL << "POP DS" << EOL << "JMP _ENTRY_" << EOL << EOL << EOL;
    Instruction(1 + 1 + 2);
}

void CAsmWriter::ProcLabel(long n) { out << EOL << "_proc" << n << "_:" << EOL; }

void CAsmWriter::Retn()
{
    out << "RETN" << EOL;
    Instruction(1);
}

void CAsmWriter::EntryLabel() { out << EOL << "_ENTRY_:" << EOL; }

void CAsmWriter::ProgramEnd()
{
    out << EOL << EOL << "INT 20H" << EOL;
    Instruction(2);
}

void CAsmWriter::FileEnd() { out << EOL << EOL << "END" << EOL; }

void CAsmWriter::PushNumber(std::int32_t value)
{
    out << "PUSH DWORD " << static_cast<long>(value) << EOL;
    Instruction(fits_in_byte(value) ? 3 : 6);
}

void CAsmWriter::PushCell(TCell cell)
{
    out << "PUSH DWORD ";
    CellOperand(cell);
    out << EOL;
    Instruction(5);
}

void CAsmWriter::PopCell(TCell cell)
{
    out << "POP DWORD ";
    CellOperand(cell);
    out << EOL;
    Instruction(5);
}

void CAsmWriter::Call(const char* routine)
{
    out << "CALL ";
    out.Write(routine, std::strlen(routine));
    out << EOL;
    Instruction(3);
}

void CAsmWriter::CallProc(long n)
{
    out << "CALL _proc" << n << "_" << EOL;
    Instruction(3);
}

void CAsmWriter::EmptyLine() { out << EOL; }

// The left value ends in EAX, the right one in EBX.
void CAsmWriter::Compare()
{
    out << EOL << "POP EBX" << EOL << "POP EAX" << EOL << "CMP EAX,EBX" << EOL;
    Instruction(2 + 2 + 3);
}

void CAsmWriter::Jump(const char* mnemonic, const char* family, long n)
{
    out.Write(mnemonic, std::strlen(mnemonic));
    out << " ";
    out.Write(family, std::strlen(family));
    out << n << "_" << EOL;
    Instruction(2);
}

void CAsmWriter::Label(const char* family, long n)
{
    out.Write(family, std::strlen(family));
    out << n << "_:" << EOL;
}

void CAsmWriter::PopForLimit(long f)
{
    out << "POP DWORD [_forvar" << f << "_]" << EOL;
    Instruction(5);
}

// Of an undefined variable only the closing "_]" remains, in this line and
// in the step line.
void CAsmWriter::LoadForVariable(TCell cell)
{
    if (cell.kind == TCell::GLOBAL)
        out << "MOV EAX, [_label" << cell.n;
    else if (cell.kind == TCell::LOCAL)
        out << "MOV EAX, [_loclabel" << cell.n;
    out << "_]" << EOL;
    Instruction(4);
}

void CAsmWriter::CompareForLimit(long f)
{
    out << "CMP EAX,DWORD [_forvar" << f << "_]" << EOL;
    Instruction(5);
}

void CAsmWriter::ForStep(long f, const char* mnemonic, TCell cell)
{
    out << "_forstart" << f << "_: ";
    out.Write(mnemonic, std::strlen(mnemonic));
    out << " DWORD ";
    if (cell.kind == TCell::GLOBAL)
        out << "[_label" << cell.n;
    else if (cell.kind == TCell::LOCAL)
        out << "[_loclabel" << cell.n;
    out << "_]" << EOL;
    Instruction(5);
}

void CAsmWriter::PushStringAddress(long n)
{
    out << "PUSH WORD _string" << n << "_" << EOL;
    Instruction(3);
}

void CAsmWriter::PushCellAddress(TCell cell)
{
    if (cell.kind == TCell::GLOBAL)
        out << "PUSH WORD _label" << cell.n << "_" << EOL;
    else
        out << "PUSH WORD _loclabel" << cell.n << "_" << EOL;
    Instruction(3);
}

void CAsmWriter::AddImmediate(const char* mnemonic, TCell cell, std::int32_t value)
{
    out.Write(mnemonic, std::strlen(mnemonic));
    out << " ";
    CellOperand(cell);
    out << ", DWORD " << static_cast<long>(value) << EOL;
    Instruction(fits_in_byte(value) ? 6 : 9);
}

void CAsmWriter::IncDecCell(const char* mnemonic, TCell cell)
{
    out.Write(mnemonic, std::strlen(mnemonic));
    out << " DWORD ";
    CellOperand(cell);
    out << EOL;
    Instruction(5);
}

void CAsmWriter::CellDefinition(const char* family, long n)
{
    out.Write(family, std::strlen(family));
    out << n << "_     DD 0" << EOL;
    Instruction(4);
}

// Runs of ordinary bytes go between single quotes; the bytes NASM cannot
// take there are written as numbers, so no source text can break the line.
void CAsmWriter::StringDefinition(long n, const char* text, std::size_t length)
{
    out << "_string" << n << "_     DB ";
    if (length == 0)
        out << "''";
    std::size_t i = 0;
    while (i < length) {
        if (i > 0)
            out << ",";
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (needs_number(ch)) {
            out << static_cast<long>(ch);
            ++i;
        } else {
            std::size_t run = i;
            while (run < length && !needs_number(static_cast<unsigned char>(text[run])))
                ++run;
            out << "'";
            out.Write(text + i, run - i);
            out << "'";
            i = run;
        }
    }
    out << ",0" << EOL;
    Instruction(static_cast<long>(length) + 1);
}

void CAsmWriter::Text(const char* text, std::size_t length, long bytes)
{
    out.Write(text, length);
    Instruction(bytes);
}
