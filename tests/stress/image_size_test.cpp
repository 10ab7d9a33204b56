// The .COM size bound: never above what NASM really assembles (so no
// program that fits is refused), exact on code whose jumps are all short,
// and a program is refused exactly when its image passes 65280 bytes.

#include <sys/stat.h>

#include <thread>

#include "in_process.h"
#include "parser/asm_writer.h"
#include "stress_support.h"

using namespace stress;

namespace {

struct TSized {
    bool compiled = false;
    long bound = -1;
    long real = -1;
};

// Compiles in this process (for the bound) and assembles the output.
TSized measure(const fs::path& source)
{
    TempDir dir;
    fs::copy_file(source, dir.path / "T.TVS");
    TSized s;
    TCompilation c;
    {
        QuietConsole quiet;
        c = compile_in_process((dir.path / "T.TVS").c_str(), (dir.path / "T.NAS").c_str(), (dir.path / "T.ERR").c_str(),
                               "T.TVS");
    }
    s.compiled = c.compiled;
    s.bound = c.image_bytes;
    if (c.compiled)
        s.real = assemble(dir.path, "T.NAS", "T.COM");
    return s;
}

} // namespace

// The bound counts the runtime library as the number of bytes that NASM
// makes of its source file.
TEST(ImageSize, RuntimeLibraryBytesAreWhatNasmAssembles)
{
    if (!have_nasm())
        GTEST_SKIP() << "nasm not installed";
    TempDir dir;
    fs::copy_file(RUNTIME_LIBRARY_ASM, dir.path / "LIB.ASM");
    EXPECT_EQ(assemble(dir.path, "LIB.ASM", "LIB.COM"), RUNTIME_LIBRARY_BYTES);
}

// Straight-line code: the prologue's short jump (4 bytes), one 5-byte INC per
// statement, INT 20H (2), one data cell (4) and the runtime library:
// 10 + RUNTIME_LIBRARY_BYTES + 5n bytes, the most that fit and one more.
TEST(ImageSize, LimitIsExactly65280Bytes)
{
    const long fixed = 10 + RUNTIME_LIBRARY_BYTES;
    const long most = (MAX_COM_IMAGE - fixed) / 5;
    const struct {
        long statements;
        bool fits;
    } cases[] = {{most, true}, {most + 1, false}};
    for (const auto& c : cases) {
        TempDir dir;
        write_repeated(dir.path / "T.TVS", "PROGRAM p; VAR x: LONGINT;\r\nBEGIN\r\n", "INC(x);\r\n", c.statements,
                       "END.\r\n");
        const TRun r = run_tavo(dir.path, "T");
        const std::string messages = c.fits ? ""
                                            : "Error(E151) T.TVS " + std::to_string(c.statements + 4) +
                                                  ": Program too large for a .COM file, max 65280 bytes\r\n";
        EXPECT_EQ(r.status, c.fits ? 0 : 1);
        EXPECT_EQ(r.console, summary(c.fits ? 0 : 1));
        EXPECT_EQ(read_file(dir.path / "T.ERR"), error_file(messages));
        // Up to the data section the text is the same; the runtime library
        // is what passes the limit, so it and the file end are left out.
        const std::size_t up_to_data = std::strlen(PROLOGUE) + std::strlen(ENTRY) +
                                       22 * static_cast<std::size_t>(c.statements) + std::strlen(PROGRAM_END) +
                                       (4 + data_cell(0).size() + 2);
        EXPECT_EQ(fs::file_size(dir.path / "T.NAS"),
                  c.fits ? up_to_data + runtime_library().size() + std::strlen(FILE_END) : up_to_data);
        if (have_nasm() && c.fits) {
            EXPECT_EQ(assemble(dir.path, "T.NAS", "T.COM"), fixed + 5 * c.statements);
        }
    }
}

// A source with no end, fed through a FIFO: once the image is too large the
// output file stops growing while the source still flows, and the message
// stands on the line where the limit was passed. In x = 1+1+...: the
// prologue (4 bytes), PUSH DWORD 1 (3), then 6 bytes per "+1" (PUSH, CALL
// _add_): after 10878 of them and the next PUSH the bound is 65278, and the
// CALL that follows passes 65280.
TEST(ImageSize, EndlessSourceStopsTheOutputAtTheLimit)
{
    TempDir dir;
    const fs::path source = dir.path / "T.TVS";
    ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
    TRun r;
    std::thread compiler([&] { r = run_tavo(dir.path, "T"); });
    const std::string expected_nas = PROLOGUE + std::string(ENTRY) + "PUSH DWORD 1\r\n" +
                                     repeat("PUSH DWORD 1\r\nCALL _add_\r\n\r\n", 10878) + "PUSH DWORD 1\r\n";
    {
        std::ofstream fifo(source, std::ios::binary); // waits for the compiler to open the source
        fifo << "PROGRAM p; VAR x: LONGINT;\r\nBEGIN\r\nx = 1";
        const std::string terms = repeat("+1", 32768);
        for (long written = 0; written < stress_mb() << 20; written += static_cast<long>(terms.size()))
            fifo << terms;
        fifo.flush();
        // Everything but the last pipe buffer has been read: the file is complete already.
        EXPECT_EQ(fs::file_size(dir.path / "T.NAS"), expected_nas.size());
        fifo << ";\r\nEND.\r\n";
    }
    compiler.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, summary(1));
    EXPECT_EQ(read_file(dir.path / "T.ERR"),
              error_file("Error(E151) T.TVS 3: Program too large for a .COM file, max 65280 bytes\r\n"));
    EXPECT_TRUE(read_file(dir.path / "T.NAS") == expected_nas) << "output file differs";
}

// Every kind of generated line, with every jump short: NASM's encoding is the
// shortest one each time, so the bound is the real size to the byte.
TEST(ImageSize, BoundIsExactOnShortCode)
{
    if (!have_nasm())
        GTEST_SKIP() << "nasm not installed";
    TempDir dir;
    write_file(dir.path / "K.TVS", "PROGRAM k;\r\nVAR x, y: LONGINT;\r\nCONST c = 1000;\r\n"
                                   "PROCEDURE q;\r\nVAR l: LONGINT;\r\nBEGIN l = x; INC(l); END;\r\n"
                                   "BEGIN\r\n"
                                   "x = 5; y = -c; x += y; x = x - 1 * 2 / 3 % 4; q;\r\n"
                                   "IF x < y THEN x = 1; ELSE x = 2;\r\n"
                                   "WHILE x != 0 DO DEC(x);\r\n"
                                   "REPEAT INC(x); UNTIL x >= 3;\r\n"
                                   "FOR y = 1 TO 3 DO WRITE('ab', y);\r\n"
                                   "FOR y = 3 DOWNTO 1 DO WRITELN;\r\n"
                                   "READLN(x); READLN;\r\n"
                                   "ADD(x, 5); SUB(y, 1000); ADD(x, -128); SUB(y, 128);\r\n"
                                   "GOTOXY(WHEREX, WHEREY); CLRSCR; WRITELN(TRUE, FALSE, 'z');\r\n"
                                   "END.\r\n");
    const TSized s = measure(dir.path / "K.TVS");
    ASSERT_TRUE(s.compiled);
    EXPECT_EQ(s.bound, s.real);
}

// Over every program of the golden cases and the fuzz corpus that compiles,
// and one whose jumps all need the long forms.
TEST(ImageSize, BoundNeverExceedsTheAssembledSize)
{
    if (!have_nasm())
        GTEST_SKIP() << "nasm not installed";
    TempDir dir;
    const std::string body = repeat("INC(a); ", 30); // 150 bytes: beyond a short jump
    write_file(dir.path / "LONG.TVS", "PROGRAM j; VAR a: LONGINT;\r\nPROCEDURE q; BEGIN " + body +
                                          "END;\r\nBEGIN\r\n"
                                          "IF a < 5 THEN BEGIN " +
                                          body + "END; ELSE BEGIN " + body +
                                          "END;\r\n"
                                          "WHILE a > 0 DO BEGIN " +
                                          body +
                                          "END;\r\n"
                                          "REPEAT " +
                                          body +
                                          "UNTIL a > 100;\r\n"
                                          "FOR a = 1 TO 9 DO BEGIN " +
                                          body +
                                          "END;\r\n"
                                          "FOR a = 9 DOWNTO 1 DO BEGIN " +
                                          body + "END;\r\nq;\r\nEND.\r\n");
    std::vector<fs::path> sources = {dir.path / "LONG.TVS"};
    for (const auto& entry : fs::recursive_directory_iterator(GOLDEN_DIR))
        if (entry.path().extension() == ".TVS" && entry.is_regular_file())
            sources.push_back(entry.path());
    for (const auto& entry : fs::directory_iterator(FUZZ_CORPUS))
        sources.push_back(entry.path());
    int checked = 0;
    long slack = 0;
    for (const fs::path& source : sources) {
        const TSized s = measure(source);
        if (!s.compiled)
            continue;
        ++checked;
        EXPECT_GT(s.real, 0) << source << ": does not assemble";
        EXPECT_LE(s.bound, s.real) << source;
        slack = std::max(slack, s.real - s.bound);
    }
    std::printf("bound checked on %d programs; largest gap %ld bytes\n", checked, slack);
    EXPECT_GT(checked, 20);
}
