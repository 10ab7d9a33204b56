// The code writer: every line of assembler text the compiler generates is
// written here, one function per kind of line.
//
// Besides the text it keeps a lower bound of the size of the assembled
// .COM image: each line counts the shortest encoding the assembler may give
// it (short jumps, 8-bit immediates where they fit), so a program whose
// bound is already too large for a .COM file certainly does not fit, and a
// program that could fit is never refused.
//
// Once the bound passes the limit the program can never run: the writer
// calls its OnTooLarge hook once and writes no further text, so that a huge
// or endless source cannot fill the disk. Every line is counted before it
// is written, so the file ends with the last line that still fits.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "parser/output.h"

// The most a .COM image may hold: one 64 KiB segment less the 256-byte PSP.
constexpr long MAX_COM_IMAGE = 65536 - 256;

// What NASM makes of runtime_library.asm, in bytes (the image-size test
// assembles the file and compares).
constexpr long RUNTIME_LIBRARY_BYTES = 640;

// The 32-bit data cell that holds a variable, as generated code names it.
struct TCell {
    enum Kind { NONE, GLOBAL, LOCAL } kind; // NONE: an undefined name, no cell
    long n;                                 // _label<n>_ or _loclabel<n>_
};

class CAsmWriter {
public:
    void Open(const char* filename) { out.Open(filename); }
    void OpenMemory(std::string* text) { out.OpenMemory(text); }
    // The line map: which source line each generated line belongs to.
    void KeepLineMap(std::vector<long>* map) { out.KeepLineMap(map); }
    void SetSourceLine(long line) { out.SetSourceLine(line); }
    long SourceLine() const { return out.SourceLine(); }
    void Close() { out.Close(); }
    void Flush() { out.Flush(); }
    bool Failed() const { return out.Failed(); }
    long ImageBytes() const { return image_bytes; }
    // Called once, when the bound first passes MAX_COM_IMAGE.
    void OnTooLarge(std::function<void()> report) { too_large = std::move(report); }

    // Program frame and procedures.
    void Prologue();
    void ProcLabel(long n);
    void Retn();
    void EntryLabel();
    void ProgramEnd();
    void FileEnd();

    // Stack code.
    void PushNumber(std::int32_t value);
    void PushCell(TCell cell);
    void PopCell(TCell cell);
    void Call(std::string_view routine);
    void CallProc(long n);
    void EmptyLine();

    // Comparisons and jumps: "<mnemonic> <family><n>_" and "<family><n>_:".
    void Compare();
    void Jump(std::string_view mnemonic, std::string_view family, long n);
    void Label(std::string_view family, long n);

    // The FOR statement's loop head.
    void PopForLimit(long f);
    void LoadForVariable(TCell cell);
    void CompareForLimit(long f);
    void ForStep(long f, std::string_view mnemonic, TCell cell);

    // Console statements: 16-bit addresses.
    void PushStringAddress(long n);
    void PushCellAddress(TCell cell);

    // In-place arithmetic on a cell.
    void AddImmediate(std::string_view mnemonic, TCell cell, std::int32_t value);
    void IncDecCell(std::string_view mnemonic, TCell cell);

    // Data section.
    void CellDefinition(std::string_view family, long n);
    void StringDefinition(long n, const char* text, std::size_t length);

    // Fixed text that assembles to a known number of bytes.
    void Text(const char* text, std::size_t length, long bytes);

private:
    void Instruction(long bytes);

    COutStream out;
    long image_bytes = 0;
    std::function<void()> too_large;
};
