/*
 * Checks put_decimal against std::to_string and COutStream against text built in memory, pushing
 * buffered output out with Close or Flush before the written file or a write failure is examined.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "parser/output.h"
#include "test_support.h"

TEST(Output, DecimalNumbers)
{
    const long values[] = {0,     7,      9,         10,          99, 100, 999,          1000,     9999,    10000,
                           99999, 100000, 123456789, 2147483647L, -1, -10, -2147483648L, LONG_MAX, LONG_MIN};
    for (long v : values) {
        char text[32];
        char* end = put_decimal(text, v);
        // The end pointer bounds the string, so put_decimal need not write a terminating zero; the
        // powers of ten and their neighbours catch a wrong digit count.
        EXPECT_EQ(std::string(text, end), std::to_string(v));
    }
}

TEST(Output, LinesAndLargeWritesArriveInOrder)
{
    const std::string path = temp_path("out.NAS");
    const std::string big(300000, 'x'); // larger than the buffer
    {
        COutStream out;
        out.Open(path.c_str());
        for (int i = 0; i < 20000; ++i)
            CLine(out) << "L" << static_cast<long>(i) << EOL;
        out.Write(big.data(), big.size());
        CLine(out) << "end" << EOL;
        out.Close();
        EXPECT_FALSE(out.Failed());
    }
    std::string expected;
    for (int i = 0; i < 20000; ++i)
        expected += "L" + std::to_string(i) + "\r\n";
    expected += big + "end\r\n";
    EXPECT_EQ(read_file(path), expected);
    std::remove(path.c_str());
}

TEST(Output, FailuresAreRemembered)
{
    COutStream cannot_create;
    cannot_create.Open("/nonexistent-folder/x.NAS");
    EXPECT_TRUE(cannot_create.Failed());

    COutStream full;
    full.Open("/dev/full");
    // Opening /dev/full succeeds and only writes to it fail, so Failed() stays false until Flush
    // forces the buffered line out.
    EXPECT_FALSE(full.Failed());
    CLine(full) << "text" << EOL;
    full.Flush();
    EXPECT_TRUE(full.Failed());
}
