/*
 * Checks the error stream cer: the text it writes, the counts it keeps and when it ends the
 * process, which is at the 25th error, the 100th warning or an error with line -1. Tests below
 * these limits call cer directly. Those that reach them run in a death-test child that sends its
 * console to a file, and the parent reads that file once the child has ended. cer is shared
 * between tests, so the one without an ErrorFile resets it before and after.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "test_support.h"

TEST(ErrorStream, LineFormats)
{
    ErrorFile file;
    cer.Note("Compiling ....");
    cer.Error("Symbol not defined", 266, 12);
    cer.Error("Line zero", 7, 0);
    cer.Warning("Careful", 5, 3);
    cer.Note("\r\nSuccessful compiled!!!\r\n");
    EXPECT_EQ(cer.GetAnzErrors(), 2);
    EXPECT_EQ(cer.GetAnzWarnings(), 1);
    EXPECT_EQ(file.text(), "Compiling ....\r\n"
                           "Error(E266) TEST.TVS 12: Symbol not defined\r\n"
                           "Error(E7) TEST.TVS 0: Line zero\r\n"
                           "Warning(W5) TEST.TVS 3: Careful\r\n"
                           "\r\nSuccessful compiled!!!\r\n\r\n");
}

TEST(ErrorStream, TwentyFourErrorsLeaveTheCompilationRunning)
{
    ErrorFile file;
    for (int i = 1; i <= 24; ++i)
        cer.Error("e", 1, i);
    EXPECT_EQ(cer.Status(), 1);
    EXPECT_EQ(cer.GetAnzErrors(), 24);
}

TEST(ErrorStream, NoFileStillCounts)
{
    cer.Reset();
    cer.Error("e", 1, 1);
    EXPECT_EQ(cer.GetAnzErrors(), 1);
    EXPECT_EQ(cer.Status(), 1);
    cer.Reset();
}

namespace {

const std::string abort_line = "ABORT Compiling... Too much Errors\r\n";
std::string console_path() { return temp_path("console.out"); }
// Serves only as an address to hand to SetFlushOnAbort; its value is not used.
void* flushed = nullptr;

// Runs in the death-test child: the console goes to a file the parent reads.
void capture_console() { std::freopen(console_path().c_str(), "wb", stdout); }

} // namespace

TEST(ErrorStreamDeathTest, TwentyFifthErrorEndsTheProcess)
{
    ErrorFile file;
    EXPECT_EXIT(
        {
            capture_console();
            for (int i = 1; i <= 30; ++i)
                cer.Error("e", 9, i);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(console_path()), abort_line);
    // Of the 30 errors reported, 25 must be in the file: the one that reaches the limit is still
    // written before the process ends.
    std::string expected;
    for (int i = 1; i <= 25; ++i)
        expected += "Error(E9) TEST.TVS " + std::to_string(i) + ": e\r\n";
    EXPECT_EQ(read_file(file.path), expected);
}

TEST(ErrorStreamDeathTest, FatalMessageEndsTheProcessAtOnce)
{
    ErrorFile file;
    EXPECT_EXIT(
        {
            capture_console();
            cer.Note("Compiling ....");
            cer.Error("Could not open file", 101, -1);
            cer.Error("never written", 1, 1);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(console_path()), abort_line);
    // Line -1 makes the error fatal: it is labelled F, has no line number and ends the process
    // although it is the first.
    EXPECT_EQ(read_file(file.path), "Compiling ....\r\nFatal(F101) TEST.TVS: Could not open file\r\n");
}

TEST(ErrorStreamDeathTest, HundredthWarningEndsTheProcess)
{
    ErrorFile file;
    // If the limit did not act, the child would reach exit(0), and the expected code 1 would not
    // be met.
    EXPECT_EXIT(
        {
            capture_console();
            for (int i = 0; i < 100; ++i)
                cer.Warning("w", 1, 1);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(console_path()), "ABORT Compiling... Too much Warnings\r\n");
}

TEST(ErrorStreamDeathTest, AbortFlushesGeneratedTextAndUsesTheHandler)
{
    ErrorFile file;
    const std::string marker = temp_path("flushed");
    // A marker left by an earlier run would satisfy the check below, so it is removed first.
    std::remove(marker.c_str());
    EXPECT_EXIT(
        {
            capture_console();
            cer.SetFlushOnAbort([](void*) { write_file(temp_path("flushed"), "flushed"); }, &flushed);
            cer.SetAbortHandler([] { std::_Exit(3); });
            cer.Error("fatal", 1, -1);
        },
        ::testing::ExitedWithCode(3), "");
    // The handler leaves with code 3 through _Exit, so the marker can exist only if the flush ran
    // before the handler.
    EXPECT_EQ(read_file(marker), "flushed");
    std::remove(marker.c_str());
}
