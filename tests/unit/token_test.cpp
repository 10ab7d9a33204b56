/*
 * Runs the scanner over small sources and compares the whole token list and the exact error text
 * with expectations. scan() writes the source to a temporary file, directs diagnostics to an
 * ErrorFile, collects tokens up to the first ENDOF and returns them with the messages. The case
 * table goes through scan() in a parameterised test, and separate tests use it for number values,
 * line counts and long input. Fatal errors end the process, so those tests run the stream in a
 * child and the parent reads the error file afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/token.h"
#include "test_support.h"

namespace {

// One expected or scanned token; line is what GetLine reports once the token has been read, which
// for a string broken by a line end is already the next line.
struct Tok {
    TokenType type;
    std::string text; // identifier, digits or string text; empty otherwise
    long line;
    bool operator==(const Tok& o) const { return type == o.type && text == o.text && line == o.line; }
};

std::ostream& operator<<(std::ostream& os, const Tok& t)
{
    return os << "{" << static_cast<int>(t.type) << " '" << t.text << "' line " << t.line << "}";
}

struct Scanned {
    std::vector<Tok> tokens; // up to and including the first ENDOF
    std::string errors;      // the error file
    std::int32_t last_number = 0;
};

// Scans a whole source and checks that the end of the file is sticky.
Scanned scan(const std::string& source)
{
    // Repeated calls within one test get the same path, so each call removes the file at its end
    // and the next writes it anew.
    const std::string path = temp_path("scan.TVS");
    write_file(path, source);
    // Has to exist before the first token is read, since it points the global diagnostic stream at
    // the file.
    ErrorFile file;
    Scanned result;
    {
        CTokenStream toks;
        toks.Open(path.c_str());
        // The bound stops a scanner that never delivers ENDOF; the longest source here needs
        // 120001 rounds, well below it.
        for (int guard = 0; guard < 200000; ++guard) {
            const TokenType t = toks.GetNextToken();
            EXPECT_EQ(t, toks.GetToken());
            std::string text;
            // Relies on the keywords forming one unbroken enum range from PROGRAM to DEC_FUNC; a
            // keyword type placed outside it would come back with empty text, and the keyword
            // cases would fail.
            if (t == IDENT || (t >= PROGRAM && t <= DEC_FUNC) || t == NUMBER)
                text = toks.GetIdent();
            // Uses the explicit length because a literal may contain zero bytes, where a C string
            // would stop.
            if (t == STRING)
                text.assign(toks.GetString(), toks.GetStringLength());
            if (t == NUMBER)
                result.last_number = toks.GetNumber();
            result.tokens.push_back({t, text, toks.GetLine()});
            if (t == ENDOF)
                break;
        }
        EXPECT_EQ(toks.GetNextToken(), ENDOF);
        EXPECT_EQ(toks.GetNextToken(), ENDOF);
    }
    // text() closes the error stream before reading the file, so it comes after the last token is
    // fetched.
    result.errors = file.text();
    std::remove(path.c_str());
    return result;
}

std::string err(int nr, long line, const std::string& text)
{
    return "Error(E" + std::to_string(nr) + ") TEST.TVS " + std::to_string(line) + ": " + text + "\r\n";
}

struct Case {
    const char* name;
    std::string source;
    std::vector<Tok> tokens;
    std::string errors;
};

// The parameter as test listings (and ctest's names) show it: its name,
// not a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// These must stay above cases: objects in one source file are initialised in order of definition,
// and the table copies them while it is built.
const std::string a64(64, 'a');
// Sixty-three zeros and a 1 reach the length limit while the value stays 1, so only the length is
// tested, not the range.
const std::string digits64 = std::string(63, '0') + "1";
const std::string text1024(1024, 'x');

const std::vector<Case> cases = {
    {"empty file", "", {{ENDOF, "", 1}}, ""},
    {"only blanks, line ends and comments", " \t\r\n{ c }\r\n\t{x}", {{ENDOF, "", 3}}, ""},
    {"comment separates tokens", "a{comment}b", {{IDENT, "a", 1}, {IDENT, "b", 1}, {ENDOF, "", 1}}, ""},
    {"comments do not nest",
     "{ a { b } c }",
     {{IDENT, "c", 1}, {ERROR, "", 1}, {ENDOF, "", 1}},
     err(103, 1, "Unknown character")},
    {"comment counts its line ends, not a lone line feed", "{ a\r\nb\rc\nd }x", {{IDENT, "x", 3}, {ENDOF, "", 3}}, ""},
    {"unterminated comment",
     "x\r\n{ abc\r\n",
     {{IDENT, "x", 1}, {ENDOF, "", 3}},
     err(134, 3, "Unecpected end of file, } forgotten")},
    {"CR LF line end", "x\r\ny", {{IDENT, "x", 1}, {IDENT, "y", 2}, {ENDOF, "", 2}}, ""},
    {"CR alone is a line end", "x\ry", {{IDENT, "x", 1}, {IDENT, "y", 2}, {ENDOF, "", 2}}, ""},
    {"lone LF is an unknown character",
     "x\ny",
     {{IDENT, "x", 1}, {ERROR, "", 1}, {IDENT, "y", 1}, {ENDOF, "", 1}},
     err(103, 1, "Unknown character")},
    {"LF CR is one unknown character and one line end",
     "x\n\ry",
     {{IDENT, "x", 1}, {ERROR, "", 1}, {IDENT, "y", 2}, {ENDOF, "", 2}},
     err(103, 1, "Unknown character")},
    {"operator followed by =", "+=", {{ADD_EQU, "", 1}, {ENDOF, "", 1}}, ""},
    {"operator, blank, =", "+ =", {{ADD, "", 1}, {EQU_MOV, "", 1}, {ENDOF, "", 1}}, ""},
    {"operator at the end of the file", "+", {{ADD, "", 1}, {ENDOF, "", 1}}, ""},
    {"all single and double operators",
     "; , . : ( ) + - * / % = < > ! += -= *= /= %= == != <= >=",
     {{SEMIKOLON, "", 1}, {KOMMA, "", 1},     {POINT, "", 1},      {DOUBLE_POINT, "", 1},  {PAREN_L, "", 1},
      {PAREN_R, "", 1},   {ADD, "", 1},       {SUB, "", 1},        {MUL, "", 1},           {DIV, "", 1},
      {MOD, "", 1},       {EQU_MOV, "", 1},   {LESS, "", 1},       {GREATER, "", 1},       {NOT, "", 1},
      {ADD_EQU, "", 1},   {SUB_EQU, "", 1},   {MUL_EQU, "", 1},    {DIV_EQU, "", 1},       {MOD_EQU, "", 1},
      {EQUAL, "", 1},     {NOT_EQUAL, "", 1}, {LESS_EQUAL, "", 1}, {GREATER_EQUAL, "", 1}, {ENDOF, "", 1}},
     ""},
    {"=== is == then =", "===", {{EQUAL, "", 1}, {EQU_MOV, "", 1}, {ENDOF, "", 1}}, ""},
    {"<> and := are two tokens each",
     "<>:=",
     {{LESS, "", 1}, {GREATER, "", 1}, {DOUBLE_POINT, "", 1}, {EQU_MOV, "", 1}, {ENDOF, "", 1}},
     ""},
    {"keywords ignore case and keep their text",
     "WriteLn writeln WRITELN Integer true bYtE",
     {{WRITELN, "WriteLn", 1},
      {WRITELN, "writeln", 1},
      {WRITELN, "WRITELN", 1},
      {LONGINT, "Integer", 1},
      {CTRUE, "true", 1},
      {LONGINT, "bYtE", 1},
      {ENDOF, "", 1}},
     ""},
    {"every keyword",
     "PROGRAM CONST VAR PROCEDURE END BEGIN LONGINT INTEGER SHORTINT WORD BYTE IF THEN ELSE REPEAT UNTIL "
     "WHILE DO FOR TO DOWNTO WRITE WRITELN CLRSCR READLN GOTOXY WHEREX WHEREY TRUE FALSE ADD SUB INC DEC "
     "BEGINS _x x_1",
     {{PROGRAM, "PROGRAM", 1},  {CONST, "CONST", 1},   {VAR, "VAR", 1},         {PROCEDURE, "PROCEDURE", 1},
      {END, "END", 1},          {BEGIN, "BEGIN", 1},   {LONGINT, "LONGINT", 1}, {LONGINT, "INTEGER", 1},
      {LONGINT, "SHORTINT", 1}, {LONGINT, "WORD", 1},  {LONGINT, "BYTE", 1},    {IF, "IF", 1},
      {THEN, "THEN", 1},        {ELSE, "ELSE", 1},     {REPEAT, "REPEAT", 1},   {UNTIL, "UNTIL", 1},
      {WHILE, "WHILE", 1},      {DO, "DO", 1},         {FOR, "FOR", 1},         {TO, "TO", 1},
      {DOWNTO, "DOWNTO", 1},    {WRITE, "WRITE", 1},   {WRITELN, "WRITELN", 1}, {CLRSCR, "CLRSCR", 1},
      {READLN, "READLN", 1},    {GOTOXY, "GOTOXY", 1}, {WHEREX, "WHEREX", 1},   {WHEREY, "WHEREY", 1},
      {CTRUE, "TRUE", 1},       {CFALSE, "FALSE", 1},  {ADD_FUNC, "ADD", 1},    {SUB_FUNC, "SUB", 1},
      {INC_FUNC, "INC", 1},     {DEC_FUNC, "DEC", 1},  {IDENT, "BEGINS", 1},    {IDENT, "_x", 1},
      {IDENT, "x_1", 1},        {ENDOF, "", 1}},
     ""},
    {"identifier of 64 characters", a64, {{IDENT, a64, 1}, {ENDOF, "", 1}}, ""},
    {"identifier of 65 characters: the 65th is consumed",
     a64 + "bc",
     {{ERROR, "", 1}, {IDENT, "c", 1}, {ENDOF, "", 1}},
     err(100, 1, "Ident too long, max 64 chars")},
    {"largest number", "2147483647", {{NUMBER, "2147483647", 1}, {ENDOF, "", 1}}, ""},
    {"number out of range",
     "2147483648 1",
     {{ERROR, "", 1}, {NUMBER, "1", 1}, {ENDOF, "", 1}},
     err(102, 1, "Number is out of range")},
    {"minus is its own token", "-5", {{SUB, "", 1}, {NUMBER, "5", 1}, {ENDOF, "", 1}}, ""},
    {"leading zeros", "007", {{NUMBER, "007", 1}, {ENDOF, "", 1}}, ""},
    {"letters right behind digits start a new token",
     "12ab",
     {{NUMBER, "12", 1}, {IDENT, "ab", 1}, {ENDOF, "", 1}},
     ""},
    {"number of 64 digits", digits64, {{NUMBER, digits64, 1}, {ENDOF, "", 1}}, ""},
    {"number of 65 digits: the 65th is consumed",
     digits64 + "23",
     {{ERROR, "", 1}, {NUMBER, "3", 1}, {ENDOF, "", 1}},
     err(101, 1, "Number too long, max 64 chars")},
    {"no doubled-quote convention", "'It''s'", {{STRING, "It", 1}, {STRING, "s", 1}, {ENDOF, "", 1}}, ""},
    {"empty string", "''", {{STRING, "", 1}, {ENDOF, "", 1}}, ""},
    {"string keeps tabs, braces, lone line feeds and zero bytes",
     std::string("'a\t{}\n\0b'", 9),
     {{STRING, std::string("a\t{}\n\0b", 7), 1}, {ENDOF, "", 1}},
     ""},
    {"string of 1024 characters", "'" + text1024 + "'", {{STRING, text1024, 1}, {ENDOF, "", 1}}, ""},
    {"string of 1025 characters: scanning resumes behind the 1025th",
     "'" + text1024 + "y;",
     {{ERROR, "", 1}, {SEMIKOLON, "", 1}, {ENDOF, "", 1}},
     err(100, 1, "Ident too long, max 1024 chars")},
    {"string broken by CR LF: the line end is already counted",
     "'abc\r\nx",
     {{ERROR, "", 2}, {IDENT, "x", 2}, {ENDOF, "", 2}},
     err(130, 1, "String over lineend is not allowed")},
    {"string broken by a CR alone",
     "'abc\rx",
     {{ERROR, "", 2}, {IDENT, "x", 2}, {ENDOF, "", 2}},
     err(130, 1, "String over lineend is not allowed")},
    {"file ends inside a string",
     "x 'abc",
     {{IDENT, "x", 1}, {ERROR, "", 1}, {ENDOF, "", 1}},
     err(100, 1, "Ident too long, max 1024 chars")},
    {"tokens at the very end of the file", "a 1", {{IDENT, "a", 1}, {NUMBER, "1", 1}, {ENDOF, "", 1}}, ""},
    {"tab separates; form feed, VT, ^Z, } and high bytes are unknown",
     "a\tb\f\v\x1a}\x80\xff",
     {{IDENT, "a", 1},
      {IDENT, "b", 1},
      {ERROR, "", 1},
      {ERROR, "", 1},
      {ERROR, "", 1},
      {ERROR, "", 1},
      {ERROR, "", 1},
      {ERROR, "", 1},
      {ENDOF, "", 1}},
     err(103, 1, "Unknown character") + err(103, 1, "Unknown character") + err(103, 1, "Unknown character") +
         err(103, 1, "Unknown character") + err(103, 1, "Unknown character") + err(103, 1, "Unknown character")},
    {"zero byte outside a literal",
     std::string("a\0b", 3),
     {{IDENT, "a", 1}, {ERROR, "", 1}, {IDENT, "b", 1}, {ENDOF, "", 1}},
     err(103, 1, "Unknown character")},
};

class TokenStreamCases : public ::testing::TestWithParam<Case> {};

TEST_P(TokenStreamCases, Scans)
{
    const Case& c = GetParam();
    const Scanned s = scan(c.source);
    EXPECT_EQ(s.tokens, c.tokens);
    EXPECT_EQ(s.errors, c.errors);
}

// GoogleTest accepts only letters, digits and underscores in these names, so other characters
// become '_': "operator, blank, =" turns into "operator__blank___". Two case names must not become
// equal this way, since duplicate test names are rejected.
std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Edge, TokenStreamCases, ::testing::ValuesIn(cases), case_name);

} // namespace

TEST(TokenStream, NumberValue)
{
    EXPECT_EQ(scan("2147483647").last_number, 2147483647);
    EXPECT_EQ(scan("007").last_number, 7);
    EXPECT_EQ(scan(digits64).last_number, 1);
}

TEST(TokenStream, LineCounterGoesBeyond32767)
{
    const Scanned s = scan(std::string(40000, '\r') + "x" + std::string(30000, '\r') + " \n");
    ASSERT_EQ(s.tokens.size(), 3u);
    EXPECT_EQ(s.tokens[0], (Tok{IDENT, "x", 40001}));
    EXPECT_EQ(s.tokens[1], (Tok{ERROR, "", 70001}));
}

TEST(TokenStream, LongSourceAcrossBufferBoundaries)
{
    // Tokens that straddle the reading buffer must come out whole.
    std::string source;
    for (int i = 0; i < 30000; ++i)
        source += "abc += 12345;\r\n";
    const Scanned s = scan(source);
    // Each line gives four tokens and ENDOF adds one: 120001. Index 4 * 29999 is the identifier on
    // the last line, two further its number; the ASSERT stops the test before a short list is
    // indexed out of range.
    ASSERT_EQ(s.tokens.size(), 30000u * 4 + 1);
    EXPECT_EQ(s.tokens[4 * 29999], (Tok{IDENT, "abc", 30000}));
    EXPECT_EQ(s.tokens[4 * 29999 + 2], (Tok{NUMBER, "12345", 30000}));
    EXPECT_EQ(s.errors, "");
}

TEST(TokenStreamDeathTest, MissingFileIsFatal)
{
    ErrorFile file;
    EXPECT_EXIT(
        {
            CTokenStream toks;
            toks.Open(temp_path("does-not-exist.TVS").c_str());
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(file.path), "Fatal(F101) TEST.TVS: Could not open file\r\n");
}

// On Linux a folder can be opened for reading and only the read fails, so a successful open alone
// does not prove a source file; Open must still end with F101.
TEST(TokenStreamDeathTest, FolderIsNotASource)
{
    ErrorFile file;
    EXPECT_EXIT(
        {
            CTokenStream toks;
            toks.Open("/tmp");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(file.path), "Fatal(F101) TEST.TVS: Could not open file\r\n");
}

TEST(TokenStreamDeathTest, ReadingAClosedStreamIsFatal)
{
    ErrorFile file;
    // Close on a stream never opened has to return normally, so that GetNextToken is reached and
    // reports F102.
    EXPECT_EXIT(
        {
            CTokenStream toks;
            toks.Close();
            toks.GetNextToken();
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(file.path), "Fatal(F102) TEST.TVS: File not accessible\r\n");
}
