// Every byte value, NUL included, in every lexical position: compiled in
// this process (the same code as the tavo binary, many times faster), each
// compilation must keep every property of fuzz/checks.cpp, also with the end
// of the read buffer inside the source; where the language says exactly
// what a byte does, the result is checked exactly.

#include <unistd.h>

#include <cstring>

#include "checks.h"
#include "in_process.h"
#include "stress_support.h"

using namespace stress;

namespace {

// Each source has one '@' where the byte goes.
const char* const positions[] = {
    "@PROGRAM p; BEGIN END.\r\n",                                         // first byte of the file
    "PROGRAM p; VAR a: LONGINT;\r\n@BEGIN a = 1; END.\r\n",               // before a keyword
    "PROGRAM p; VAR a@b: LONGINT;\r\nBEGIN END.\r\n",                     // inside an identifier
    "PROGRAM p; VAR a: LONGINT;\r\nBEGIN a = 1@2; END.\r\n",              // inside a number
    "PROGRAM p; VAR a: LONGINT;\r\nBEGIN a @= 1; END.\r\n",               // between tokens
    "PROGRAM p; VAR a: LONGINT;\r\nBEGIN a +@ 1; END.\r\n",               // after an operator that takes "="
    "PROGRAM p; VAR a: LONGINT;\r\nBEGIN IF a =@ 1 THEN a = 2; END.\r\n", // after "="
    "PROGRAM p; CONST c = 2 @ 3;\r\nBEGIN END.\r\n",                      // in a constant expression
    "PROGRAM p;\r\nBEGIN WRITE('x@y'); END.\r\n",                         // inside a string literal
    "PROGRAM p;\r\nBEGIN {x@y} END.\r\n",                                 // inside a comment
    "PROGRAM p;\r\nBEGIN\r@END.\r\n",                                     // right after a carriage return
    "PROGRAM p;\r\nBEGIN END.@",                                          // the last byte of the file
};

std::string with_byte(const char* text, int byte)
{
    std::string source = text;
    source[source.find('@')] = static_cast<char>(byte);
    return source;
}

struct TResult {
    TCompilation compilation;
    std::string errors; // the message lines only
    std::string output;
};

TResult compile(const std::string& source)
{
    TempDir dir;
    write_file(dir.path / "T.TVS", source);
    TResult r;
    {
        QuietConsole quiet;
        r.compilation = compile_in_process((dir.path / "T.TVS").c_str(), (dir.path / "T.NAS").c_str(),
                                           (dir.path / "T.ERR").c_str(), "T.TVS");
    }
    const std::string err = read_file(dir.path / "T.ERR");
    const std::string note = "Compiling ....\r\n";
    const std::size_t end = err.find("\r\n\r\n");
    r.errors = err.substr(note.size(), end == std::string::npos ? std::string::npos : end + 2 - note.size());
    r.output = read_file(dir.path / "T.NAS");
    return r;
}

bool in(int byte, const char* set) { return byte != 0 && std::strchr(set, byte) != nullptr; }

bool is_ascii_alnum(int byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

} // namespace

TEST(EveryByte, InEveryPositionKeepsEveryProperty)
{
    checks_setup();
    std::vector<std::string> failures;
    {
        QuietConsole quiet;
        for (const char* position : positions)
            for (int byte = 0; byte < 256; ++byte) {
                const std::string source = with_byte(position, byte);
                const std::string bad =
                    check_source(reinterpret_cast<const std::uint8_t*>(source.data()), source.size(), 1);
                if (!bad.empty())
                    failures.push_back("byte " + std::to_string(byte) + " in \"" + position + "\": " + bad);
            }
    }
    for (const std::string& f : failures)
        ADD_FAILURE() << f;
}

// A comment holds any byte but "}" (a carriage return is a line end in it).
TEST(EveryByte, InACommentIsCommentText)
{
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '}')
            continue;
        const TResult r = compile(with_byte("PROGRAM p;\r\nBEGIN {x@y} END.\r\n", byte));
        EXPECT_TRUE(r.compilation.compiled) << "byte " << byte << ": " << r.errors;
    }
}

// A string literal holds any byte but the quote and the carriage return;
// the data line keeps it, as a number where NASM cannot take it between
// quotes, and NASM assembles exactly the bytes of the literal.
TEST(EveryByte, InAStringIsTextThatAssemblesToItself)
{
    for (int byte = 0; byte < 256; ++byte) {
        if (byte == '\'' || byte == '\r')
            continue;
        TempDir dir;
        write_file(dir.path / "T.TVS", with_byte("PROGRAM p;\r\nBEGIN WRITE('x@y'); END.\r\n", byte));
        TCompilation c;
        {
            QuietConsole quiet;
            c = compile_in_process((dir.path / "T.TVS").c_str(), (dir.path / "T.NAS").c_str(),
                                   (dir.path / "T.ERR").c_str(), "T.TVS");
        }
        ASSERT_TRUE(c.compiled) << "byte " << byte;
        const bool number = byte == 0 || byte == 10 || byte == 26;
        const std::string items =
            number ? "'x'," + std::to_string(byte) + ",'y'" : "'x" + std::string(1, static_cast<char>(byte)) + "y'";
        EXPECT_NE(read_file(dir.path / "T.NAS").find("\r\n_string0_     DB " + items + ",0\r\n"), std::string::npos)
            << "byte " << byte;
        if (have_nasm()) {
            ASSERT_GT(assemble(dir.path, "T.NAS", "T.COM"), 0) << "byte " << byte;
            const std::string literal = std::string("x") + static_cast<char>(byte) + "y" + std::string(1, '\0');
            EXPECT_NE(read_file(dir.path / "T.COM").find(literal), std::string::npos) << "byte " << byte;
        }
    }
}

// Behind the final "." only blanks, line ends and closed comments may stand.
TEST(EveryByte, AfterTheProgram)
{
    const std::string after = "Error(E874) T.TVS 1: After END. must not stay anything\r\n";
    for (int byte = 0; byte < 256; ++byte) {
        std::string expected;
        if (byte == ' ' || byte == '\t' || byte == '\r')
            expected = "";
        else if (byte == '{')
            expected = "Error(E134) T.TVS 1: Unecpected end of file, } forgotten\r\n";
        else if (byte == '\'')
            expected = "Error(E100) T.TVS 1: Ident too long, max 1024 chars\r\n" + after;
        else if (is_ascii_alnum(byte) || in(byte, "_;,.:()+-*/%=<>!"))
            expected = after;
        else
            expected = "Error(E103) T.TVS 1: Unknown character\r\n" + after;
        const TResult r = compile(with_byte("PROGRAM p;BEGIN END.@", byte));
        EXPECT_EQ(r.errors, expected) << "byte " << byte;
        EXPECT_EQ(r.compilation.compiled, expected.empty()) << "byte " << byte;
    }
}
