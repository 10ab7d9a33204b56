#include "scanner/token.h"

#include <cstring>

#include "diagnostics/messages.h"

namespace {

constexpr std::size_t BUFFER_SIZE = 1 << 16;
constexpr int END_OF_FILE = -1;

struct Keyword {
    const char* text;
    TokenType token;
};

const Keyword keywords[] = {
    {"PROGRAM", PROGRAM},  {"CONST", CONST},   {"VAR", VAR},         {"PROCEDURE", PROCEDURE},
    {"END", END},          {"BEGIN", BEGIN},   {"LONGINT", LONGINT}, {"INTEGER", LONGINT},
    {"SHORTINT", LONGINT}, {"WORD", LONGINT},  {"BYTE", LONGINT},    {"IF", IF},
    {"THEN", THEN},        {"ELSE", ELSE},     {"REPEAT", REPEAT},   {"UNTIL", UNTIL},
    {"WHILE", WHILE},      {"DO", DO},         {"FOR", FOR},         {"TO", TO},
    {"DOWNTO", DOWNTO},    {"WRITE", WRITE},   {"WRITELN", WRITELN}, {"CLRSCR", CLRSCR},
    {"READLN", READLN},    {"GOTOXY", GOTOXY}, {"WHEREX", WHEREX},   {"WHEREY", WHEREY},
    {"TRUE", CTRUE},       {"FALSE", CFALSE},  {"ADD", ADD_FUNC},    {"SUB", SUB_FUNC},
    {"INC", INC_FUNC},     {"DEC", DEC_FUNC},
};

// What a byte can be, looked up rather than tested range by range.
enum CharClass : unsigned char { OTHER, BLANK, LETTER, DIGIT };

struct TCharTable {
    CharClass cls[256];
    constexpr TCharTable() : cls()
    {
        set(' ', BLANK);
        set('\t', BLANK);
        set('_', LETTER);
        for (char ch = 'A'; ch <= 'Z'; ++ch) {
            set(ch, LETTER);
            set(static_cast<char>(ch - 'A' + 'a'), LETTER);
        }
        for (char ch = '0'; ch <= '9'; ++ch)
            set(ch, DIGIT);
    }
    constexpr void set(char ch, CharClass c) { cls[static_cast<unsigned char>(ch)] = c; }
};
constexpr TCharTable chars;

// As types, so that the word scanner is made once for each and inlines them.
struct IsIdentChar {
    bool operator()(unsigned char ch) const { return chars.cls[ch] == LETTER || chars.cls[ch] == DIGIT; }
};
struct IsDigit {
    bool operator()(unsigned char ch) const { return chars.cls[ch] == DIGIT; }
};

char upper(char ch) { return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch; }

// Compares an identifier with an upper-case keyword, ignoring the case of ASCII letters.
bool is_keyword(const char* ident, const char* keyword)
{
    for (; *keyword; ++ident, ++keyword)
        if (upper(*ident) != *keyword)
            return false;
    return *ident == '\0';
}

// The keywords differ from each other, so the order of the comparisons
// decides nothing; a small hash table on the identifier's case-blind hash
// finds the one candidate at once. Measured on the 10 MB benchmark program:
// 74 ms, against 89 ms (a fifth more) with a linear search of the list.
class TKeywordTable {
public:
    TKeywordTable()
    {
        for (const Keyword& k : keywords) {
            const std::uint32_t hash = ident_hash(k.text);
            std::uint32_t i = hash % SLOTS;
            while (slots[i].keyword)
                i = (i + 1) % SLOTS;
            slots[i] = {hash, &k};
        }
    }
    TokenType find(const char* ident, int length, std::uint32_t hash) const
    {
        if (length < SHORTEST || length > LONGEST)
            return IDENT;
        for (std::uint32_t i = hash % SLOTS; slots[i].keyword; i = (i + 1) % SLOTS)
            if (slots[i].hash == hash && is_keyword(ident, slots[i].keyword->text))
                return slots[i].keyword->token;
        return IDENT;
    }

private:
    static constexpr std::uint32_t SLOTS = 256;
    static constexpr int SHORTEST = 2; // "IF", "DO", "TO"
    static constexpr int LONGEST = 9;  // "PROCEDURE"
    struct Slot {
        std::uint32_t hash;
        const Keyword* keyword;
    } slots[SLOTS] = {};
};

const TKeywordTable keyword_table;

} // namespace

CTokenStream::CTokenStream()
    : ident(new char[MAX_IDENT_LEN + 1]()), string(new char[MAX_STRING_LEN + 1]()),
      buffer(new unsigned char[BUFFER_SIZE + 1]), pos(buffer), end(buffer)
{
    buffer[0] = 0;
}

CTokenStream::CTokenStream(const char* filename) : CTokenStream() { Open(filename); }

CTokenStream::~CTokenStream()
{
    delete[] ident;
    delete[] string;
    Close();
    delete[] buffer;
}

// A folder or an unreadable file fails on its first read, so the first read
// is part of opening.
void CTokenStream::Open(const char* filename)
{
    Close();
    file = std::fopen(filename, "rb");
    if (file) {
        std::setvbuf(file, nullptr, _IONBF, 0); // this class does the buffering
        const std::size_t n = std::fread(buffer, 1, BUFFER_SIZE, file);
        if (n == 0 && std::ferror(file))
            Close();
        else
            end = buffer + n;
        buffer[n] = 0;
    }
    if (!file)
        report(msg::CANNOT_OPEN_SOURCE);
    zeile = 1;
}

void CTokenStream::OpenMemory(const char* data, std::size_t size)
{
    Close();
    in_memory = true;
    memory_next = data;
    memory_left = size;
    Refill();
    consumed = 0;
    zeile = 1;
}

void CTokenStream::Close()
{
    if (file) {
        std::fclose(file);
        file = nullptr;
    }
    in_memory = false;
    memory_left = 0;
    pos = end = buffer;
    buffer[0] = 0;
    consumed = line_start = token_start = token_end = 0;
    report_at = -1;
}

// Reads the next piece of the file; false at its end. A file that can no
// longer be read counts as one that is gone.
bool CTokenStream::Refill()
{
    std::size_t n;
    if (in_memory) {
        n = memory_left < BUFFER_SIZE ? memory_left : BUFFER_SIZE;
        std::memcpy(buffer, memory_next, n);
        memory_next += n;
        memory_left -= n;
    } else {
        if (!file)
            return false;
        n = std::fread(buffer, 1, BUFFER_SIZE, file);
        if (n == 0 && std::ferror(file)) {
            Close();
            report(msg::SOURCE_NOT_ACCESSIBLE);
            return false;
        }
    }
    consumed += end - buffer;
    pos = buffer;
    end = buffer + n;
    buffer[n] = 0;
    return n > 0;
}

int CTokenStream::CurrentAfterRefill() { return Refill() ? *pos : END_OF_FILE; }

TokenType CTokenStream::GetNextToken()
{
    if (!file && !in_memory) {
        report(msg::SOURCE_NOT_ACCESSIBLE);
        token = ERROR;
        return token;
    }
    SkipBlanksAndComments();
    token_start = Offset(pos);
    token_end = -1; // while the token is read
    token = Scan();
    token_end = Offset(pos);
    if (token_hook)
        token_hook(token_context, token, zeile, GetColumn(), token_start, token_end - token_start);
    return token;
}

// A message about one character of the source, rather than the current token.
void CTokenStream::ReportAt(const unsigned char* p, msg::Id message)
{
    report_at = Offset(p);
    report(message, zeile);
    report_at = -1;
}

// A carriage return, alone or followed by a line feed, is one line end.
void CTokenStream::SkipLineEnd()
{
    ++zeile;
    ++pos;
    if (Current() == '\n')
        ++pos;
    line_start = Offset(pos);
}

void CTokenStream::SkipBlanksAndComments()
{
    for (;;) {
        while (chars.cls[*pos] == BLANK)
            ++pos;
        const int ch = Current();
        if (ch == ' ' || ch == '\t') {
            continue;
        } else if (ch == '\r') {
            SkipLineEnd();
        } else if (ch == '{') {
            // Comments do not nest: the first "}" ends the comment.
            ++pos;
            for (;;) {
                while (*pos != '}' && *pos != '\r' && *pos != 0)
                    ++pos;
                const int in_comment = Current();
                if (in_comment == '}') {
                    ++pos;
                    break;
                }
                if (in_comment == '\r') {
                    SkipLineEnd();
                } else if (in_comment == END_OF_FILE) {
                    ReportAt(pos, msg::COMMENT_NOT_CLOSED);
                    return;
                } else {
                    ++pos; // any other byte: a zero byte, or the first of a new buffer
                }
            }
        } else {
            return;
        }
    }
}

TokenType CTokenStream::Scan()
{
    const int ch = Current();
    switch (ch) {
    case END_OF_FILE: return ENDOF;
    case ';': ++pos; return SEMIKOLON;
    case ',': ++pos; return KOMMA;
    case '.': ++pos; return POINT;
    case ':': ++pos; return DOUBLE_POINT;
    case '(': ++pos; return PAREN_L;
    case ')': ++pos; return PAREN_R;
    case '+': return ScanOperator(ADD, ADD_EQU);
    case '-': return ScanOperator(SUB, SUB_EQU);
    case '*': return ScanOperator(MUL, MUL_EQU);
    case '/': return ScanOperator(DIV, DIV_EQU);
    case '%': return ScanOperator(MOD, MOD_EQU);
    case '=': return ScanOperator(EQU_MOV, EQUAL);
    case '>': return ScanOperator(GREATER, GREATER_EQUAL);
    case '<': return ScanOperator(LESS, LESS_EQUAL);
    case '!': return ScanOperator(NOT, NOT_EQUAL);
    case '\'': ++pos; return ScanString();
    default: break;
    }
    if (chars.cls[ch] == LETTER)
        return ScanIdent();
    if (chars.cls[ch] == DIGIT)
        return ScanNumber();
    ++pos;
    report(msg::UNKNOWN_CHARACTER, zeile);
    return ERROR;
}

// The character after the operator is only consumed when it is "=".
TokenType CTokenStream::ScanOperator(TokenType single, TokenType with_equal)
{
    ++pos;
    if (Current() == '=') {
        ++pos;
        return with_equal;
    }
    return single;
}

// No escapes: the literal runs to the next single quote on the same line.
TokenType CTokenStream::ScanString()
{
    string_len = 0;
    for (;;) {
        string[string_len] = '\0';
        const int ch = Current();
        if (ch == '\'') {
            ++pos;
            return STRING;
        }
        if (ch == '\r') {
            ReportAt(pos, msg::STRING_OVER_LINE_END);
            SkipLineEnd();
            return ERROR;
        }
        if (ch == END_OF_FILE) {
            ReportAt(pos, msg::STRING_TOO_LONG);
            return ERROR;
        }
        ++pos;
        if (string_len == MAX_STRING_LEN) {
            ReportAt(pos - 1, msg::STRING_TOO_LONG);
            return ERROR;
        }
        string[string_len++] = static_cast<char>(ch);
    }
}

// Reads the run of bytes that `belongs` accepts into the identifier buffer
// and returns its length, or -1 when a 65th byte came (it is consumed).
template <typename Belongs> int CTokenStream::ScanWord(Belongs belongs)
{
    ident_length = 0;
    ident_key = IDENT_HASH_SEED;
    for (;;) {
        while (belongs(*pos)) {
            if (ident_length == MAX_IDENT_LEN) {
                ++pos;
                ident[ident_length] = '\0';
                return -1;
            }
            ident_key = ident_hash_step(ident_key, static_cast<char>(*pos));
            ident[ident_length++] = static_cast<char>(*pos++);
        }
        if (!(pos == end && Refill()))
            break;
    }
    ident[ident_length] = '\0';
    return ident_length;
}

TokenType CTokenStream::ScanIdent()
{
    const int n = ScanWord(IsIdentChar());
    if (n < 0) {
        ReportAt(pos - 1, msg::IDENT_TOO_LONG);
        return ERROR;
    }
    return keyword_table.find(ident, n, ident_key);
}

TokenType CTokenStream::ScanNumber()
{
    const int n = ScanWord(IsDigit());
    if (n < 0) {
        report(msg::NUMBER_TOO_LONG, zeile);
        return ERROR;
    }

    std::int64_t value = 0;
    for (int i = 0; i < n && value <= INT32_MAX; ++i)
        value = value * 10 + (ident[i] - '0');
    if (value > INT32_MAX) {
        report(msg::NUMBER_OUT_OF_RANGE, zeile);
        return ERROR;
    }
    number = static_cast<std::int32_t>(value);
    return NUMBER;
}
