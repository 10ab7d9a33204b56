#include "scanner/token.h"

#include "diagnostics/error.h"

namespace {

constexpr std::size_t BUFFER_SIZE = 1 << 16;
constexpr int END_OF_FILE = -1;

struct Keyword {
    const char* text;
    TokenType token;
};

// Searched in this order; the five type names all denote the one integer type.
const Keyword keywords[] = {
    {"PROGRAM", PROGRAM}, {"CONST", CONST},   {"VAR", VAR},         {"PROCEDURE", PROCEDURE},
    {"END", END},         {"BEGIN", BEGIN},   {"LONGINT", LONGINT}, {"INTEGER", LONGINT},
    {"SHORTINT", LONGINT}, {"WORD", LONGINT}, {"BYTE", LONGINT},    {"IF", IF},
    {"THEN", THEN},       {"ELSE", ELSE},     {"REPEAT", REPEAT},   {"UNTIL", UNTIL},
    {"WHILE", WHILE},     {"DO", DO},         {"FOR", FOR},         {"TO", TO},
    {"DOWNTO", DOWNTO},   {"WRITE", WRITE},   {"WRITELN", WRITELN}, {"CLRSCR", CLRSCR},
    {"READLN", READLN},   {"GOTOXY", GOTOXY}, {"WHEREX", WHEREX},   {"WHEREY", WHEREY},
    {"TRUE", CTRUE},      {"FALSE", CFALSE},  {"ADD", ADD_FUNC},    {"SUB", SUB_FUNC},
    {"INC", INC_FUNC},    {"DEC", DEC_FUNC},
};

bool is_letter(int ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }
bool is_digit(int ch) { return ch >= '0' && ch <= '9'; }
char upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Compares an identifier with an upper-case keyword, ignoring the case of ASCII letters.
bool is_keyword(const char* ident, const char* keyword)
{
    for (; *keyword; ++ident, ++keyword)
        if (upper(*ident) != *keyword)
            return false;
    return *ident == '\0';
}

TokenType keyword_token(const char* ident)
{
    for (const Keyword& k : keywords)
        if (upper(ident[0]) == k.text[0] && is_keyword(ident, k.text))
            return k.token;
    return IDENT;
}

} // namespace

CTokenStream::CTokenStream()
    : ident(new char[MAX_IDENT_LEN + 1]()),
      string(new char[MAX_STRING_LEN + 1]()),
      buffer(new unsigned char[BUFFER_SIZE])
{
}

CTokenStream::CTokenStream(const char* filename) : CTokenStream() { Open(filename); }

CTokenStream::~CTokenStream()
{
    delete[] ident;
    delete[] string;
    delete[] buffer;
    Close();
}

// A folder or an unreadable file fails on its first read, so the first read
// is part of opening.
void CTokenStream::Open(const char* filename)
{
    Close();
    file = std::fopen(filename, "rb");
    if (file && !Fill())
        Close();
    if (!file)
        cer.Error("Could not open file", 101, -1);
    zeile = 1;
}

void CTokenStream::Close()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    buffer_len = buffer_pos = 0;
}

// Reads the next piece of the file into the buffer; false on a read error.
bool CTokenStream::Fill()
{
    buffer_len = std::fread(buffer, 1, BUFFER_SIZE, file);
    buffer_pos = 0;
    return !(buffer_len == 0 && std::ferror(file));
}

int CTokenStream::Read()
{
    if (buffer_pos == buffer_len) {
        if (!file || !Fill()) {
            // A file that can no longer be read counts as one that is gone.
            if (file) {
                Close();
                cer.Error("File not accessible", 102, -1);
            }
            c = END_OF_FILE;
            return c;
        }
        if (buffer_len == 0) {
            c = END_OF_FILE;
            return c;
        }
    }
    c = buffer[buffer_pos++];
    return c;
}

// Steps back over the character just read, so that the next read returns it
// again. The end of the file is not given back: the next read meets it again.
void CTokenStream::GiveBack()
{
    if (c != END_OF_FILE)
        --buffer_pos;
}

TokenType CTokenStream::GetNextToken()
{
    if (!file) {
        cer.Error("File not accessible", 102, -1);
        token = ERROR;
        return token;
    }
    Read();
    SkipBlanksAndComments();
    token = Scan();
    return token;
}

// A carriage return, alone or followed by a line feed, is one line end.
void CTokenStream::SkipBlanksAndComments()
{
    for (;;) {
        if (c == ' ' || c == '\t') {
            Read();
        } else if (c == '\r') {
            ++zeile;
            if (Read() == '\n')
                Read();
        } else if (c == '{') {
            // Comments do not nest: the first "}" ends the comment.
            Read();
            for (;;) {
                if (c == '}') {
                    Read();
                    break;
                }
                if (c == '\r') {
                    ++zeile;
                    if (Read() == '\n')
                        Read();
                } else if (c == END_OF_FILE) {
                    cer.Error("Unecpected end of file, } forgotten", 134, zeile);
                    return;
                } else {
                    Read();
                }
            }
        } else {
            return;
        }
    }
}

TokenType CTokenStream::Scan()
{
    switch (c) {
    case END_OF_FILE: return ENDOF;
    case ';': return SEMIKOLON;
    case ',': return KOMMA;
    case '.': return POINT;
    case ':': return DOUBLE_POINT;
    case '(': return PAREN_L;
    case ')': return PAREN_R;
    case '+': return ScanOperator(ADD, ADD_EQU);
    case '-': return ScanOperator(SUB, SUB_EQU);
    case '*': return ScanOperator(MUL, MUL_EQU);
    case '/': return ScanOperator(DIV, DIV_EQU);
    case '%': return ScanOperator(MOD, MOD_EQU);
    case '=': return ScanOperator(EQU_MOV, EQUAL);
    case '>': return ScanOperator(GREATER, GREATER_EQUAL);
    case '<': return ScanOperator(LESS, LESS_EQUAL);
    case '!': return ScanOperator(NOT, NOT_EQUAL);
    case '\'': return ScanString();
    default: break;
    }
    if (is_letter(c) || c == '_')
        return ScanIdent();
    if (is_digit(c))
        return ScanNumber();
    cer.Error("Unknown character", 103, zeile);
    return ERROR;
}

TokenType CTokenStream::ScanOperator(TokenType single, TokenType with_equal)
{
    if (Read() == '=')
        return with_equal;
    GiveBack();
    return single;
}

// No escapes: the literal runs to the next single quote on the same line.
TokenType CTokenStream::ScanString()
{
    string_len = 0;
    for (;;) {
        string[string_len] = '\0';
        Read();
        if (c == '\'')
            return STRING;
        if (c == '\r') {
            cer.Error("String over lineend is not allowed", 130, zeile);
            ++zeile;
            if (Read() != '\n')
                GiveBack();
            return ERROR;
        }
        if (c == END_OF_FILE || string_len == MAX_STRING_LEN) {
            cer.Error("Ident too long, max 1024 chars", 100, zeile);
            return ERROR;
        }
        string[string_len++] = static_cast<char>(c);
    }
}

TokenType CTokenStream::ScanIdent()
{
    int n = 0;
    ident[n++] = static_cast<char>(c);
    while (Read() == '_' || is_letter(c) || is_digit(c)) {
        if (n == MAX_IDENT_LEN) {
            ident[n] = '\0';
            cer.Error("Ident too long, max 64 chars", 100, zeile);
            return ERROR;
        }
        ident[n++] = static_cast<char>(c);
    }
    ident[n] = '\0';
    GiveBack();
    return keyword_token(ident);
}

TokenType CTokenStream::ScanNumber()
{
    int n = 0;
    ident[n++] = static_cast<char>(c);
    while (is_digit(Read())) {
        if (n == MAX_IDENT_LEN) {
            ident[n] = '\0';
            cer.Error("Number too long, max 64 chars", 101, zeile);
            return ERROR;
        }
        ident[n++] = static_cast<char>(c);
    }
    ident[n] = '\0';
    GiveBack();

    std::int64_t value = 0;
    for (int i = 0; i < n && value <= INT32_MAX; ++i)
        value = value * 10 + (ident[i] - '0');
    if (value > INT32_MAX) {
        cer.Error("Number is out of range", 102, zeile);
        return ERROR;
    }
    number = static_cast<std::int32_t>(value);
    return NUMBER;
}
