// POST /api/trace: the recorded steps of small programs, written by hand
// from the rules of the trace table (FOR steps before its body, runtime
// routines count to the line that called them, a procedure's RETN to its
// END), with every variable's value after each step, the calls active as
// it began and the output written before it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "play_server.h"
#include "trace_programs.h"

namespace {

using play_test::json;
using play_test::PlayServer;
using namespace trace_programs;

struct Step {
    long line;
    std::vector<int> changed;
    std::vector<int> values;
    std::vector<std::pair<const char*, long>> stack = {};
};

json trace_of(httplib::Client& client, const std::string& source, const std::string& input = "")
{
    json body{{"source", source}};
    if (!input.empty())
        body["input"] = input;
    httplib::Result r = client.Post("/api/trace", body.dump(), "application/json");
    if (!r)
        return json{{"error", httplib::to_string(r.error())}};
    json answer = json::parse(r->body, nullptr, false);
    answer["http_status"] = r->status;
    return answer;
}

void expect_steps(const json& trace, const std::vector<Step>& expected)
{
    ASSERT_EQ(trace["steps"].size(), expected.size()) << trace.dump();
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i + 1));
        const json& s = trace["steps"][i];
        EXPECT_EQ(s["line"], expected[i].line);
        EXPECT_EQ(s["changed"], json(expected[i].changed));
        EXPECT_EQ(s["values"], json(expected[i].values));
        json stack = json::array();
        for (const auto& [procedure, line] : expected[i].stack)
            stack.push_back({{"procedure", procedure}, {"line", line}});
        EXPECT_EQ(s["stack"], stack);
    }
}

class TraceApi : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server_ = new PlayServer({"--max-trace-steps=50", "--time-limit=1", "--max-input=1K"});
    }
    static void TearDownTestSuite()
    {
        EXPECT_TRUE(server_->leftovers().empty());
        EXPECT_EQ(server_->stop(), 0);
        delete server_;
    }
    httplib::Client client() { return server_->client(); }
    static PlayServer* server_;
};

PlayServer* TraceApi::server_ = nullptr;

TEST_F(TraceApi, ALoop)
{
    httplib::Client c = client();
    const json a = trace_of(c, for_loop);
    ASSERT_EQ(a["http_status"], 200) << a.dump();
    EXPECT_EQ(a["status"], 0);
    EXPECT_EQ(a["run"]["output"], "9\r\n");
    EXPECT_EQ(a["run"]["reason"], "finished");
    const json& t = a["trace"];
    EXPECT_EQ(t["variables"], json({"i", "s"}));
    EXPECT_EQ(t["limit"], 50);
    EXPECT_FALSE(t["limit_reached"].get<bool>());
    expect_steps(t, {
                        {4, {0}, {2, 0}},
                        {5, {1}, {2, 2}},
                        {4, {0}, {3, 2}},
                        {5, {1}, {3, 5}},
                        {4, {0}, {4, 5}},
                        {5, {1}, {4, 9}},
                        {4, {}, {4, 9}},
                        {6, {}, {4, 9}},
                        {7, {}, {4, 9}},
                    });
    // WRITELN(s) writes "9", CR and LF during step 8.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(t["steps"][i]["output"], 0) << i;
    EXPECT_EQ(t["steps"][8]["output"], 3);
}

// The same run by instruction, bounded like the steps (50 here): the
// prologue's three instructions belong to no step; each instruction names
// the step and line it runs for and finds the registers and stack as the
// one before left them (PUSH CS puts CS, 1000h, on top).
TEST_F(TraceApi, TheMachineLevelOfTheSameRun)
{
    httplib::Client c = client();
    const json a = trace_of(c, for_loop);
    ASSERT_EQ(a["http_status"], 200) << a.dump();
    const json& m = a["machine"];
    EXPECT_EQ(m["registers"], json({"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP", "IP", "FLAGS"}));
    EXPECT_EQ(m["limit"], 50);
    EXPECT_TRUE(m["limit_reached"].get<bool>()); // the loop runs more than 50 instructions
    const json& rows = m["instructions"];
    ASSERT_EQ(rows.size(), 50u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]["step"], 0) << i;
        EXPECT_EQ(rows[i]["line"], 0) << i;
        EXPECT_EQ(rows[i]["registers"][8], 0x100 + i) << i; // PUSH CS and POP DS take a byte each
    }
    EXPECT_EQ(rows[0]["registers"][7], 0xFFFC);
    EXPECT_EQ(rows[1]["stack"], json({0x1000, 0}));
    EXPECT_EQ(rows[3]["step"], 1);
    EXPECT_EQ(rows[3]["line"], 4);
    std::size_t steps_seen = 0;
    for (const json& row : rows) {
        EXPECT_LE(row["step"].get<std::size_t>(), steps_seen + 1) << "steps come in order";
        steps_seen = std::max(steps_seen, row["step"].get<std::size_t>());
        EXPECT_EQ(row["changed"].size(), row["values"].size());
    }
    // `i = 1` is FOR's first store: the first change the rows report.
    for (const json& row : rows)
        if (!row["changed"].empty()) {
            EXPECT_EQ(row["changed"], json({0}));
            EXPECT_EQ(row["values"], json({1}));
            break;
        }
}

TEST_F(TraceApi, AProcedureWithALocalCalledTwice)
{
    httplib::Client c = client();
    const json a = trace_of(c, procedure_twice);
    ASSERT_EQ(a["http_status"], 200) << a.dump();
    EXPECT_EQ(a["trace"]["variables"], json({"total", "add3.k"}));
    expect_steps(a["trace"], {
                                 {10, {}, {0, 0}},
                                 {6, {1}, {0, 3}, {{"add3", 10}}},
                                 {7, {0}, {3, 3}, {{"add3", 10}}},
                                 {8, {}, {3, 3}, {{"add3", 10}}},
                                 {11, {}, {3, 3}},
                                 {6, {1}, {3, 6}, {{"add3", 11}}},
                                 {7, {0}, {9, 6}, {{"add3", 11}}},
                                 {8, {}, {9, 6}, {{"add3", 11}}},
                                 {12, {}, {9, 6}},
                                 {13, {}, {9, 6}},
                             });
}

TEST_F(TraceApi, ReadingTheGivenInput)
{
    httplib::Client c = client();
    const json a = trace_of(c, reading, "12\r\n30\r\n");
    ASSERT_EQ(a["http_status"], 200) << a.dump();
    expect_steps(a["trace"], {{4, {0}, {12, 0}}, {5, {1}, {12, 30}}, {6, {}, {12, 30}}, {7, {}, {12, 30}}});
    const std::string output = a["run"]["output"];
    ASSERT_GE(output.size(), 4u);
    EXPECT_EQ(output.substr(output.size() - 4), "42\r\n");
    const json& steps = a["trace"]["steps"];
    EXPECT_EQ(steps[0]["output"], 0);
    EXPECT_GT(steps[1]["output"], 0); // the echo of the first line
    EXPECT_EQ(steps[2]["output"], output.size() - 4);
    EXPECT_EQ(steps[3]["output"], output.size());
}

// The input used up: the record ends at the read that waits, and the run
// says so; the page then asks for the next line.
TEST_F(TraceApi, ARecordEndsAtTheReadThatWaitsForInput)
{
    httplib::Client c = client();
    const json a = trace_of(c, reading, "12\r\n");
    ASSERT_EQ(a["http_status"], 200) << a.dump();
    EXPECT_EQ(a["run"]["reason"], "waiting for input");
    EXPECT_EQ(a["run"]["exit_status"], 8);
    EXPECT_EQ(a["run"]["output"], "12\r\r\n");
    expect_steps(a["trace"], {{4, {0}, {12, 0}}, {5, {}, {12, 0}}});
}

TEST_F(TraceApi, TheLimitAndTheTimeLimit)
{
    httplib::Client c = client();
    const json a =
        trace_of(c, dos_lines({"PROGRAM e;", "VAR n: LONGINT;", "BEGIN", "  WHILE 0 == 0 DO", "    n += 1;", "END."}));
    ASSERT_EQ(a["http_status"], 200) << a.dump();
    EXPECT_EQ(a["run"]["reason"], "time limit");
    EXPECT_TRUE(a["trace"]["limit_reached"].get<bool>());
    ASSERT_EQ(a["trace"]["steps"].size(), 50u);
    EXPECT_EQ(a["trace"]["steps"][0]["line"], 4);
    EXPECT_EQ(a["trace"]["steps"][1]["line"], 5);
    EXPECT_EQ(a["trace"]["steps"][49]["values"], json({25}));
}

// Every step holds every value: many variables, fewer steps. 100
// procedures of 50 locals each and one global: 5001 variables, and
// 4,000,000 values in all make 799 steps.
TEST(TraceApiValues, ManyVariablesFewerSteps)
{
    PlayServer server({"--max-trace-steps=1000000", "--time-limit=1"});
    httplib::Client c = server.client();
    std::string source = "PROGRAM m;\r\nVAR n: LONGINT;\r\n";
    for (int p = 0; p < 100; ++p) {
        source += "PROCEDURE p" + std::to_string(p) + ";\r\nVAR a0";
        for (int v = 1; v < 50; ++v)
            source += ", a" + std::to_string(v);
        source += ": LONGINT;\r\nBEGIN\r\nEND;\r\n";
    }
    source += "BEGIN\r\n  WHILE 0 == 0 DO\r\n    n += 1;\r\nEND.\r\n";
    const json a = trace_of(c, source);
    ASSERT_EQ(a["http_status"], 200) << a.dump().substr(0, 500);
    ASSERT_EQ(a["status"], 0) << a["err"];
    EXPECT_EQ(a["trace"]["variables"].size(), 5001u);
    EXPECT_EQ(a["trace"]["limit"], 799);
    EXPECT_TRUE(a["trace"]["limit_reached"].get<bool>());
    ASSERT_EQ(a["trace"]["steps"].size(), 799u);
    EXPECT_EQ(a["trace"]["steps"][798]["values"][0], 399); // the WHILE line's step after 399 passes
    EXPECT_TRUE(server.leftovers().empty());
}

TEST_F(TraceApi, AFaultEndsTheRecord)
{
    httplib::Client c = client();
    const json a = trace_of(
        c, dos_lines({"PROGRAM z;", "VAR a, b: LONGINT;", "BEGIN", "  a = 7;", "  b = a / b;", "  a = 0;", "END."}));
    ASSERT_EQ(a["http_status"], 200) << a.dump();
    EXPECT_EQ(a["run"]["reason"], "divide overflow");
    expect_steps(a["trace"], {{4, {0}, {7, 0}}, {5, {}, {7, 0}}});
}

TEST_F(TraceApi, NoTraceWithoutACompilation)
{
    httplib::Client c = client();
    const json a = trace_of(c, "PROGRAM p;\r\nBEGIN x = 1; END.\r\n");
    ASSERT_EQ(a["http_status"], 200) << a.dump();
    EXPECT_EQ(a["status"], 1);
    EXPECT_FALSE(a["diagnostics"].empty());
    EXPECT_FALSE(a.contains("run"));
    EXPECT_FALSE(a.contains("trace"));
}

TEST_F(TraceApi, MistakesOfTheClient)
{
    httplib::Client c = client();
    struct Bad {
        std::string body;
        int status;
        const char* part;
    };
    for (const Bad& b : std::vector<Bad>{
             {"{\"input\": \"1\"}", 400, "no field 'source'"},
             {"{\"source\": ", 400, "not valid JSON"},
             {json{{"source", for_loop}, {"input", std::string(1025, '1')}}.dump(), 413, "--max-input"},
         }) {
        httplib::Result r = c.Post("/api/trace", b.body, "application/json");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, b.status) << r->body;
        EXPECT_NE(r->body.find(b.part), std::string::npos) << r->body;
    }
}

} // namespace
