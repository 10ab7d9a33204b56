/*
 * Exercises the global symbol, local symbol and string tables, which are process-wide state and
 * are therefore reset before and after each test. The symbol calls return 1 for a new name and 0
 * for a duplicate, while add_str_tab returns the index of the new entry. In the scope tests local
 * symbols are added between loc_init_syms and loc_exit_syms, and resolve_name prefers them to
 * global ones.
 */
#include <gtest/gtest.h>

#include "parser/symbols.h"
#include "test_support.h"

class Tables : public ::testing::Test {
protected:
    void SetUp() override { reset_compiler_state(); }
    void TearDown() override { reset_compiler_state(); }
    ErrorFile file;
};

TEST_F(Tables, LookupIgnoresCaseAndKeepsTheFirstSpelling)
{
    EXPECT_EQ(getidentnr("a"), -1);
    EXPECT_EQ(add_symbol("Count", VARIABLE), 1);
    EXPECT_EQ(add_symbol("COUNT", CONSTANT, 5), 0);
    EXPECT_EQ(add_symbol("x", CONSTANT, -3), 1);
    EXPECT_EQ(anz_syms, 2);
    EXPECT_EQ(getidentnr("count"), 0);
    EXPECT_STREQ(syms[0].name, "Count");
    EXPECT_EQ(getSymbolType(0), VARIABLE);
    EXPECT_EQ(getSymbolType(getidentnr("X")), CONSTANT);
    EXPECT_EQ(syms[1].ext, -3);
    EXPECT_EQ(getidentnr("coun"), -1);
    EXPECT_EQ(getidentnr("counts"), -1);
}

TEST_F(Tables, LocalNameHidesGlobalOne)
{
    add_symbol("p", PROC);
    add_symbol("v", VARIABLE);
    loc_init_syms();
    EXPECT_EQ(loc_add_symbol("V", CONSTANT, 7), 1);
    const TNameRef inside = resolve_name("v");
    EXPECT_EQ(inside.idpos, 1);
    // Both positions are reported: v is global 1, after p at 0, and local 0. An idpos of 1 selects
    // the local entry, 0 the global one, and -1 means neither was found.
    EXPECT_EQ(inside.identnr[0], 1);
    EXPECT_EQ(inside.identnr[1], 0);
    EXPECT_EQ(inside.type(), CONSTANT);
    loc_exit_syms();
    const TNameRef outside = resolve_name("v");
    EXPECT_EQ(outside.idpos, 0);
    EXPECT_EQ(outside.type(), VARIABLE);
    EXPECT_EQ(resolve_name("w").idpos, -1);
}

TEST_F(Tables, LocalNumbersFollowEachOther)
{
    loc_init_syms();
    loc_add_symbol("a", VARIABLE);
    loc_add_symbol("b", CONSTANT, 1);
    loc_add_symbol("c", VARIABLE);
    EXPECT_EQ(pos_loc_syms, 0);
    loc_exit_syms();
    // Closing the scope moves the base from 0 to 3, and the second scope's two symbols bring it to
    // 5; "a" can be declared again there.
    EXPECT_EQ(pos_loc_syms, 3);
    EXPECT_EQ(anz_loc_syms, 0);
    loc_init_syms();
    loc_add_symbol("a", VARIABLE);
    loc_add_symbol("d", VARIABLE);
    loc_exit_syms();
    EXPECT_EQ(pos_loc_syms, 5);
}

TEST_F(Tables, EqualStringsAreNotMerged)
{
    EXPECT_EQ(add_str_tab("Hi", 2), 0);
    EXPECT_EQ(add_str_tab("Hi", 2), 1);
    EXPECT_EQ(pos_str_tab, 2);
}

TEST_F(Tables, FullTablesAreFatal)
{
    for (int i = 0; i < MAX_STRINGS; ++i)
        ASSERT_EQ(add_str_tab("s", 1), i);
    // The child repeats this test up to here and opens the same error file afresh, so each read
    // below finds just one message.
    EXPECT_EXIT(add_str_tab("s", 1), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(file.path), "Fatal(F445) TEST.TVS: Too much Strings in List\r\n");

    for (int i = 0; i < MAX_SYMS; ++i)
        ASSERT_EQ(add_symbol(("g" + std::to_string(i)).c_str(), VARIABLE), 1);
    EXPECT_EQ(add_symbol("G7", VARIABLE), 0); // a duplicate is refused, not fatal
    EXPECT_EXIT(add_symbol("new", VARIABLE), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(file.path), "Fatal(F446) TEST.TVS: Too many global symbols, max 200\r\n");

    for (int i = 0; i < MAX_LOC_SYMS; ++i)
        ASSERT_EQ(loc_add_symbol(("l" + std::to_string(i)).c_str(), VARIABLE), 1);
    EXPECT_EXIT(loc_add_symbol("new", VARIABLE), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(read_file(file.path), "Fatal(F447) TEST.TVS: Too many local symbols, max 50\r\n");
}
