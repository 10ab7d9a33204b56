// The token stream: turns the source file into tokens, one per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "diagnostics/messages.h"

enum TokenType {
    ENDOF = 0,
    ERROR = 1,
    IDENT = 2,
    NUMBER = 3,
    ADD = 4,            // +
    SUB = 5,            // -
    MUL = 6,            // *
    DIV = 7,            // /
    MOD = 8,            // %
    SEMIKOLON = 9,      // ;
    POINT = 10,         // .
    DOUBLE_POINT = 11,  // :
    PAREN_L = 12,       // (
    PAREN_R = 13,       // )
    EQU_MOV = 14,       // =
    KOMMA = 15,         // ,
    STRING = 16,        // 'text'
    ADD_EQU = 17,       // +=
    SUB_EQU = 18,       // -=
    MUL_EQU = 19,       // *=
    DIV_EQU = 20,       // /=
    MOD_EQU = 21,       // %=
    EQUAL = 22,         // ==
    NOT_EQUAL = 23,     // !=
    LESS = 24,          // <
    GREATER = 25,       // >
    LESS_EQUAL = 26,    // <=
    GREATER_EQUAL = 27, // >=
    NOT = 28,           // !
    PROGRAM = 29,
    CONST = 30,
    VAR = 31,
    BEGIN = 32,
    END = 33,
    PROCEDURE = 34,
    LONGINT = 35, // LONGINT, INTEGER, SHORTINT, WORD, BYTE
    IF = 36,
    THEN = 37,
    ELSE = 38,
    REPEAT = 39,
    UNTIL = 40,
    WHILE = 41,
    DO = 42,
    FOR = 43,
    TO = 44,
    DOWNTO = 45,
    CLRSCR = 46,
    WRITE = 47,
    WRITELN = 48,
    READLN = 49,
    GOTOXY = 50,
    WHEREX = 51,
    WHEREY = 52,
    CTRUE = 53,
    CFALSE = 54,
    ADD_FUNC = 55,
    SUB_FUNC = 56,
    INC_FUNC = 57,
    DEC_FUNC = 58,
};

constexpr int MAX_IDENT_LEN = 64;    // identifiers and numbers
constexpr int MAX_STRING_LEN = 1024; // string literals

// The hash of a name without regard to the case of ASCII letters; the
// scanner computes it while reading, the symbol tables index by it. Names
// are made of letters, digits and "_": setting bit 5 folds a letter's case
// and leaves the other characters apart.
constexpr std::uint32_t IDENT_HASH_SEED = 2166136261u;
constexpr std::uint32_t ident_hash_step(std::uint32_t hash, char ch)
{
    return (hash ^ (static_cast<unsigned char>(ch) | 0x20u)) * 16777619u;
}
constexpr std::uint32_t ident_hash(const char* name)
{
    std::uint32_t hash = IDENT_HASH_SEED;
    for (; *name; ++name)
        hash = ident_hash_step(hash, *name);
    return hash;
}

class CTokenStream {
public:
    CTokenStream();
    explicit CTokenStream(const char* filename);
    ~CTokenStream();
    CTokenStream(const CTokenStream&) = delete;
    CTokenStream& operator=(const CTokenStream&) = delete;

    void Open(const char* filename);
    // Reads the source from `size` bytes at `data`, which must outlive the stream.
    void OpenMemory(const char* data, std::size_t size);
    void Close();
    TokenType GetNextToken();

    // Where the current token stands: its byte offset in the source, its
    // length, and its 1-based column on GetLine().
    long GetTokenOffset() const { return token_start; }
    long GetTokenLength() const { return (token_end >= 0 ? token_end : Offset(pos)) - token_start; }
    long GetColumn() const { return token_start - line_start + 1; }
    // What a message reported now concerns: the current token, or while the
    // scanner reports on one character, that character (none at the end).
    long GetReportOffset() const { return report_at >= 0 ? report_at : token_start; }
    long GetReportLength() const { return report_at >= 0 ? 1 : GetTokenLength(); }
    long GetReportColumn() const { return GetReportOffset() - line_start + 1; }

    // Told of every token read, with its offset and length.
    using TokenHook = void (*)(void* context, TokenType token, long line, long column, long offset, long length);
    void SetTokenHook(TokenHook hook, void* context)
    {
        token_hook = hook;
        token_context = context;
    }

    TokenType GetToken() const { return token; }
    long GetLine() const { return zeile; }
    std::int32_t GetNumber() const { return number; }
    const char* GetIdent() const { return ident; }
    // The length and ident_hash of GetIdent(), taken while it was read.
    int GetIdentLength() const { return ident_length; }
    std::uint32_t GetIdentHash() const { return ident_key; }
    // The text of the last string literal; it may hold zero bytes, so its
    // length is kept as well.
    const char* GetString() const { return string; }
    std::size_t GetStringLength() const { return string_len; }

private:
    // The byte under examination, or -1 at the end of the file.
    int Current() { return pos != end ? *pos : CurrentAfterRefill(); }
    int CurrentAfterRefill();
    bool Refill();
    void SkipLineEnd();
    void SkipBlanksAndComments();
    TokenType Scan();
    TokenType ScanOperator(TokenType single, TokenType with_equal);
    TokenType ScanString();
    template <typename Belongs> int ScanWord(Belongs belongs);
    TokenType ScanIdent();
    TokenType ScanNumber();

    long Offset(const unsigned char* p) const { return consumed + (p - buffer); }
    void ReportAt(const unsigned char* p, msg::Id message);

    std::FILE* file = nullptr;
    // Reading from memory instead: what is left of the source.
    bool in_memory = false;
    const char* memory_next = nullptr;
    std::size_t memory_left = 0;
    std::int32_t number = 0;
    char* ident; // MAX_IDENT_LEN + 1 bytes
    int ident_length = 0;
    std::uint32_t ident_key = IDENT_HASH_SEED;
    char* string; // MAX_STRING_LEN + 1 bytes
    std::size_t string_len = 0;
    long zeile = 1; // the current line, counting from 1
    TokenType token = ERROR;

    // The source is read through one buffer, allocated once. A zero byte
    // stands behind the data, so the scanning loops stop there without a
    // bounds check and then ask whether it is the end of the buffer.
    unsigned char* buffer;
    const unsigned char* pos; // the next byte not yet consumed
    const unsigned char* end; // the zero byte behind the data

    // Byte offsets in the source, for columns.
    long consumed = 0;    // of the buffer's first byte
    long line_start = 0;  // of the current line's first byte
    long token_start = 0; // of the current token
    long token_end = 0;
    long report_at = -1; // of the character a scanner message concerns, while it is reported
    TokenHook token_hook = nullptr;
    void* token_context = nullptr;
};
