// Requests that used to bring the server down or make it answer wrongly,
// each sent to a server with its default limits: after every one the
// server still serves, and what it holds in memory stays small. (The
// figures of memory are looked at in the release build only: the
// sanitizers' own memory hides the server's.)

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "play_server.h"
#include "raw_http.h"

namespace {

using namespace std::chrono_literals;
using play_test::example;
using play_test::json;
using play_test::PlayServer;
using raw_http::Answer;

#ifdef TAVO_PLAY_SANITIZED
constexpr bool kMeasuresMemory = false;
#else
constexpr bool kMeasuresMemory = true;
#endif

constexpr long kMiB = 1024;

std::string hello_body() { return json{{"source", example("HELLO.TVS")}}.dump(); }

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One answer to one request on its own connection.
Answer ask(const PlayServer& server, const std::string& request, double seconds = 30)
{
    std::vector<Answer> answers = raw_http::answers_in(raw_http::exchange(server.port(), request, seconds, false, 1));
    return answers.empty() ? Answer{} : answers.front();
}

// The server compiles HELLO as it should.
void expect_serving(const PlayServer& server)
{
    Answer a = ask(server, raw_http::post("/api/compile", hello_body()));
    EXPECT_EQ(a.status, 200) << a.body.substr(0, 300);
    EXPECT_TRUE(server.running());
}

std::string error_of(const Answer& a)
{
    json body = json::parse(a.body, nullptr, false);
    return body.is_object() && body.contains("error") ? body["error"].get<std::string>() : "";
}

// A program that calls itself `depth` deep and then loops over two lines:
// every step of the loop has the whole stack.
std::string deep_program(int depth)
{
    return "PROGRAM deep;\r\nVAR d, i: LONGINT;\r\nPROCEDURE down;\r\nBEGIN\r\n  d += 1;\r\n  IF d < " +
           std::to_string(depth) +
           " THEN down;\r\n  WHILE i < 1000000 DO\r\n    i += 1;\r\nEND;\r\nBEGIN\r\n  down;\r\nEND.\r\n";
}

// 1. Range is not served: a request with thousands of ranges gets the
// file once, and an answer of the API is never cut into parts.
TEST(PlayFaults, RangesAreNotServed)
{
    PlayServer server;
    std::string ranges = "Range: bytes=0-";
    for (int i = 0; i < 2700; ++i)
        ranges += ",0-";
    ranges += "\r\n";
    const std::string file = play_test::file_text(std::string(TAVO_PLAY_CODEMIRROR) + "/lib/codemirror.js");
    std::vector<std::thread> clients;
    std::atomic<int> whole{0};
    for (int i = 0; i < 4; ++i)
        clients.emplace_back([&] {
            Answer a = ask(server, raw_http::get("/codemirror/lib/codemirror.js", ranges));
            whole += a.status == 200 && a.body == file && a.headers["accept-ranges"] == "none";
        });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(whole, 4);
    Answer one = ask(server, raw_http::get("/codemirror/lib/codemirror.js", "Range: bytes=0-9\r\n"));
    EXPECT_EQ(one.status, 200);
    EXPECT_EQ(one.body, file);
    Answer api = ask(server, raw_http::post("/api/compile", hello_body(), "Range: bytes=0-10,20-30\r\n"));
    EXPECT_EQ(api.status, 200);
    EXPECT_EQ(api.headers["content-type"], "application/json; charset=utf-8");
    EXPECT_EQ(json::parse(api.body, nullptr, false)["status"], 0);
    if (kMeasuresMemory) {
        EXPECT_LT(server.memory_kib("VmHWM"), 200 * kMiB);
    }
    expect_serving(server);
}

// 2. A chunked body is refused with 413 as soon as it passes the limit,
// and no more of it is kept.
TEST(PlayFaults, ChunkedBodyOverTheLimit)
{
    PlayServer server({"--max-source=64K", "--max-input=1K"});
    const int fd = raw_http::connect_to(server.port());
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(raw_http::send_all(fd, "POST /api/compile HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                       "Transfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "100000\r\n" + std::string(0x100000, ' ') + "\r\n";
    std::string answer;
    uint64_t sent = 0;
    // 300 MB offered; the answer is read as soon as it comes.
    while (sent < 300ULL << 20) {
        pollfd p{fd, POLLIN | POLLOUT, 0};
        ASSERT_GT(poll(&p, 1, 10000), 0) << "the server neither reads nor answers";
        if (p.revents & POLLIN) {
            answer = raw_http::read_all(fd, 5);
            break;
        }
        if (!raw_http::send_all(fd, chunk))
            break;
        sent += chunk.size();
    }
    if (answer.empty())
        answer = raw_http::read_all(fd, 5);
    close(fd);
    std::vector<Answer> answers = raw_http::answers_in(answer);
    ASSERT_EQ(answers.size(), 1u) << answer.substr(0, 300);
    EXPECT_EQ(answers[0].status, 413);
    EXPECT_TRUE(contains(error_of(answers[0]), "larger than this server takes"));
    EXPECT_LT(sent, 64ULL << 20) << "the server read far past its limit";
    if (kMeasuresMemory) {
        EXPECT_LT(server.memory_kib("VmHWM"), 100 * kMiB);
    }
    expect_serving(server);
}

// 3. Nesting is refused before anything is built, and a run of such
// requests leaves nothing behind.
TEST(PlayFaults, DeepNesting)
{
    PlayServer server;
    const std::string deep(6400 * 1000, '[');
    for (int i = 0; i < 12; ++i) {
        Answer a = ask(server, raw_http::post("/api/compile", deep));
        ASSERT_EQ(a.status, 400);
        EXPECT_TRUE(contains(error_of(a), "nested more than 16 deep")) << error_of(a);
    }
    Answer nested_field = ask(server, raw_http::post("/api/compile", R"({"source": "", "x": [[[{"a": [1]}]]]})"));
    EXPECT_EQ(nested_field.status, 200) << "fields that are not used may hold anything not too deep";
    if (kMeasuresMemory) {
        EXPECT_LT(server.memory_kib("VmHWM"), 200 * kMiB);
        EXPECT_LT(server.memory_kib("VmRSS"), 60 * kMiB);
    }
    expect_serving(server);
}

// 4. Work that would pass --max-memory waits for room, and what could
// never fit is refused; the rest is served.
TEST(PlayFaults, MemoryBudget)
{
    // Room for two of them at a time.
    PlayServer server({"--max-memory=160M"});
    const std::string big = json{{"source", std::string(1000 * 1000, ' ')}}.dump();
    std::vector<std::thread> clients;
    std::atomic<int> served{0}, other{0};
    for (int i = 0; i < 16; ++i)
        clients.emplace_back(
            [&] { ++(ask(server, raw_http::post("/api/compile", big)).status == 200 ? served : other); });
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(served, 16) << "compilations that had to wait for memory were refused";
    EXPECT_EQ(other, 0);

    PlayServer small({"--max-memory=8M"});
    Answer refused = ask(small, raw_http::post("/api/compile", big));
    EXPECT_EQ(refused.status, 413);
    EXPECT_TRUE(contains(error_of(refused), "--max-memory")) << error_of(refused);
    expect_serving(small);
}

// 4. A request that cannot get memory is answered 503, and the server
// goes on. A server is given little more address space than one like it
// uses, so that the answer of a trace (which takes room for 64 MB) cannot
// get its room while a compilation can.
TEST(PlayFaults, NoMemoryIsA503)
{
    if (!kMeasuresMemory)
        GTEST_SKIP() << "the sanitizers' allocator does not take an address-space limit";
    const std::vector<std::string> one_thread_each = {"--threads=1", "--max-compiles=1", "--max-runs=1"};
    const std::string trace = raw_http::post("/api/trace", hello_body());
    long used = 0;
    {
        PlayServer measured(one_thread_each);
        ASSERT_EQ(ask(measured, trace).status, 200);
        ASSERT_EQ(ask(measured, raw_http::post("/api/compile", hello_body())).status, 200);
        used = measured.memory_kib("VmPeak");
    }
    PlayServer server(one_thread_each, "", static_cast<rlim_t>(used) * 1024 - (40 << 20));
    ASSERT_GT(server.port(), 0);
    expect_serving(server);
    for (int i = 0; i < 3; ++i) {
        Answer a = ask(server, trace);
        EXPECT_EQ(a.status, 503) << a.body.substr(0, 300);
        EXPECT_EQ(a.headers["retry-after"], "1");
        EXPECT_TRUE(contains(error_of(a), "no memory")) << error_of(a);
        expect_serving(server);
    }
}

// 5. A trace answer stays under 64 MB whatever the program does: a deep
// stack ends the record early, flagged, and never fails the request.
TEST(PlayFaults, DeepTraceStaysBounded)
{
    // The record ends for its size before 3,000 steps; past them tavo-run
    // stops tracing, so that even a build with the sanitizers ends the run
    // well within its time.
    PlayServer server({"--max-trace-steps=3000", "--time-limit=30"});
    for (int depth : {1500, 3000}) {
        SCOPED_TRACE("depth " + std::to_string(depth));
        Answer a = ask(server, raw_http::post("/api/trace", json{{"source", deep_program(depth)}}.dump()), 60);
        ASSERT_EQ(a.status, 200) << a.body.substr(0, 300);
        EXPECT_LT(a.body.size(), 64u << 20);
        json answer = json::parse(a.body, nullptr, false);
        ASSERT_FALSE(answer.is_discarded());
        const json& trace = answer["trace"];
        // The record ended for its size, not its steps: on the way down.
        EXPECT_GT(a.body.size(), 32u << 20);
        EXPECT_TRUE(trace["limit_reached"].get<bool>());
        EXPECT_EQ(trace["limit"], trace["steps"].size());
        ASSERT_GT(trace["steps"].size(), 100u);
        EXPECT_LT(trace["steps"].size(), 3000u);
        EXPECT_GT(trace["steps"].back()["stack"].size(), 0u);
        EXPECT_LE(trace["steps"].back()["stack"].size(), static_cast<size_t>(depth));
        // The run went on unrecorded, to its end.
        EXPECT_EQ(answer["run"]["reason"], "finished");
        if (kMeasuresMemory) {
            EXPECT_LT(server.memory_kib("VmHWM"), 1024 * kMiB);
        }
    }
    EXPECT_TRUE(server.leftovers().empty());
    if (kMeasuresMemory) {
        EXPECT_LT(server.memory_kib("VmRSS"), 200 * kMiB);
    }
    expect_serving(server);
}

// 5b. The record of instructions has its own share of the answer (8 MB):
// a long run's ends there, flagged, while the steps of the same run are
// recorded whole.
TEST(PlayFaults, InstructionRecordStaysInItsShare)
{
    PlayServer server({"--max-trace-steps=100000", "--time-limit=30"});
    const std::string source = "PROGRAM many;\r\nVAR i, s: INTEGER;\r\nBEGIN\r\n  FOR i = 1 TO 30000 DO\r\n"
                               "    s += i;\r\n  WRITELN(s);\r\nEND.\r\n";
    Answer a = ask(server, raw_http::post("/api/trace", json{{"source", source}}.dump()), 60);
    ASSERT_EQ(a.status, 200) << a.body.substr(0, 300);
    EXPECT_LT(a.body.size(), 64u << 20);
    json answer = json::parse(a.body, nullptr, false);
    ASSERT_FALSE(answer.is_discarded());
    const json& machine = answer["machine"];
    EXPECT_TRUE(machine["limit_reached"].get<bool>());
    EXPECT_EQ(machine["limit"], machine["instructions"].size());
    // A row is about 100 to 200 bytes of JSON: tens of thousands fit, not
    // the 100,000 asked for.
    EXPECT_GT(machine["instructions"].size(), 20000u);
    EXPECT_LT(machine["instructions"].size(), 100000u);
    EXPECT_EQ(answer["trace"]["limit_reached"], false);
    // FOR steps i before the body: 2 + 3 + ... + 30001.
    EXPECT_EQ(answer["run"]["output"], "450045000\r\n");
    expect_serving(server);
}

// 6. A number out of range is the client's mistake, and no answer carries
// the server's internal text in a header.
TEST(PlayFaults, NumberOutOfRange)
{
    PlayServer server;
    for (const char* body : {R"({"source": "", "x": 1e400})", R"({"source": "", "x": -1e400})", "1e400"}) {
        SCOPED_TRACE(body);
        std::string raw = raw_http::exchange(server.port(), raw_http::post("/api/compile", body), 10, false, 1);
        std::vector<Answer> answers = raw_http::answers_in(raw);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 400);
        EXPECT_TRUE(contains(error_of(answers[0]), "number overflow")) << error_of(answers[0]);
        const std::string head = raw.substr(0, raw.find("\r\n\r\n"));
        EXPECT_FALSE(contains(head, "xception")) << head;
    }
    expect_serving(server);
}

// 7. The framing of requests: two different lengths are refused (nothing
// after them is read as a request); pipelined requests are all answered,
// in order; a client that half-closes gets its answer.
TEST(PlayFaults, RequestFraming)
{
    PlayServer server;
    const std::string smuggled = raw_http::get("/api/nothing");
    const std::string two_lengths = "POST /api/compile HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 2\r\n"
                                    "Content-Length: " +
                                    std::to_string(2 + smuggled.size()) + "\r\n\r\n{}" + smuggled;
    std::vector<Answer> answers = raw_http::answers_in(raw_http::exchange(server.port(), two_lengths, 5));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, 400);
    EXPECT_TRUE(contains(error_of(answers[0]), "Content-Length")) << error_of(answers[0]);

    std::string pipelined;
    const std::string broken = "PROGRAM p;\r\nBEGIN WRITELN(y); END.\r\n";
    for (const char* name : {"FIRST", "SECOND", "THIRD"})
        pipelined += raw_http::post("/api/compile", json{{"source", broken}, {"name", name}}.dump());
    pipelined += raw_http::get("/api/examples", "Connection: close\r\n");
    answers = raw_http::answers_in(raw_http::exchange(server.port(), pipelined, 10, false, 4));
    ASSERT_EQ(answers.size(), 4u);
    int i = 0;
    for (const char* name : {"FIRST", "SECOND", "THIRD"}) {
        EXPECT_EQ(answers[i].status, 200);
        EXPECT_TRUE(contains(json::parse(answers[i].body)["err"], std::string(name) + ".TVS 2:")) << name;
        ++i;
    }
    EXPECT_TRUE(json::parse(answers[3].body).is_array());

    for (const char* path : {"/api/compile", "/api/run"}) {
        SCOPED_TRACE(path);
        answers =
            raw_http::answers_in(raw_http::exchange(server.port(), raw_http::post(path, hello_body()), 10, true, 1));
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, 200);
    }
    expect_serving(server);
}

// 8. A path with a NUL in it names no file.
TEST(PlayFaults, NulInPath)
{
    PlayServer server;
    for (const char* path : {"/index.html%00.js", "/js/app.js%00.html", "/%00", "/api/run%00"}) {
        SCOPED_TRACE(path);
        Answer a = ask(server, raw_http::get(path));
        EXPECT_EQ(a.status, 404);
        EXPECT_EQ(a.headers["content-type"], "application/json; charset=utf-8");
    }
    EXPECT_EQ(ask(server, raw_http::get("/index.html")).status, 200);
}

// 9. Only the names of this server are answered (a page of another site
// whose name resolves here cannot read answers), and the page is framed
// by no other site.
TEST(PlayFaults, HostNames)
{
    PlayServer server({"--allow-host=play.school.example"});
    const std::string port = std::to_string(server.port());
    struct Case {
        std::string host;
        int status;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LocalHost.:" + port, 200},
        {"[::1]:" + port, 200},
        {"127.0.0.1", 200},
        {"play.school.example", 200},
        {"play.school.example:443", 200},
        {"evil.example:" + port, 421},
        {"evil.example", 421},
        {"play.school.example.evil.example", 421},
        {"localhost.evil.example", 421},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Answer page = ask(server, raw_http::get("/", "", c.host));
        EXPECT_EQ(page.status, c.status);
        Answer compiled = ask(server, raw_http::post("/api/compile", hello_body(), "", c.host));
        EXPECT_EQ(compiled.status, c.status);
        if (c.status == 421) {
            EXPECT_TRUE(contains(error_of(compiled), "--allow-host"));
        }
    }
    Answer no_host = ask(server, "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(no_host.status, 400);
    Answer page = ask(server, raw_http::get("/"));
    EXPECT_TRUE(contains(page.headers["content-security-policy"], "frame-ancestors 'none'"));
    EXPECT_TRUE(contains(ask(server, raw_http::post("/api/compile", hello_body())).headers["content-security-policy"],
                         "frame-ancestors 'none'"));
}

// The tavo-run processes that work in `folder`.
std::vector<std::string> runs_in(const std::string& folder)
{
    std::vector<std::string> pids;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code unread;
        const std::string cwd = std::filesystem::read_symlink(entry.path() / "cwd", unread).string();
        const std::string command = testing_support::read_file(entry.path() / "cmdline");
        if (!unread && cwd.rfind(folder, 0) == 0 && command.find("tavo-run") != std::string::npos)
            pids.push_back(pid);
    }
    return pids;
}

std::string start_time_of_this_process()
{
    std::ifstream in("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    return field;
}

// 10. Killed (as by the out-of-memory killer), the server takes its
// children with it, and the next server in its place removes the folders
// it left, and only those.
TEST(PlayFaults, KilledServerLeavesNothingRunning)
{
    const std::string work = testing_support::make_temp_dir("tavo-play-killed-");
    const std::string live =
        work + "/request-" + std::to_string(getpid()) + "." + start_time_of_this_process() + "-live";
    const std::string dead = work + "/request-999999999.1-dead00";
    const std::string other = work + "/notes";
    // Started as root, the server runs as nobody, who must own them.
    for (const std::string& folder : {work, live, dead, other}) {
        std::filesystem::create_directory(folder);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
        }
    }
    {
        PlayServer server({"--time-limit=60"}, work);
        ASSERT_GT(server.port(), 0);
        EXPECT_FALSE(std::filesystem::exists(dead)) << "a dead server's folder stayed";
        EXPECT_TRUE(std::filesystem::exists(live)) << "a running server's folder was removed";
        EXPECT_TRUE(std::filesystem::exists(other));
        const int fd = raw_http::connect_to(server.port());
        const std::string endless = "PROGRAM p; VAR x: INTEGER;\r\nBEGIN WHILE 0 == 0 DO x = x + 1; END.\r\n";
        ASSERT_TRUE(raw_http::send_all(fd, raw_http::post("/api/run", json{{"source", endless}}.dump())));
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (runs_in(work).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        ASSERT_FALSE(runs_in(work).empty()) << "the run did not start";
        server.kill_hard();
        deadline = std::chrono::steady_clock::now() + 5s;
        while (!runs_in(work).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(runs_in(work).empty()) << "tavo-run went on after the server was killed";
        close(fd);
    }
    std::size_t left = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work))
        left += entry.path().filename().string().rfind("request-", 0) == 0 && entry.path() != live;
    EXPECT_EQ(left, 1u) << "the killed server's folder is there until a server starts";
    {
        PlayServer again({}, work);
        ASSERT_GT(again.port(), 0);
        std::vector<std::string> names = again.leftovers();
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"notes", std::filesystem::path(live).filename().string()}));
        expect_serving(again);
    }
    testing_support::remove_tree(work);
}

// The user id a process runs as (the real one; all four are checked).
std::vector<long> user_ids_of(const std::string& pid)
{
    std::string status = testing_support::read_file("/proc/" + pid + "/status");
    std::istringstream line(status.substr(status.find("Uid:") + 4));
    std::vector<long> ids(4, -1);
    for (long& id : ids)
        line >> id;
    return ids;
}

// 11. Started as root, the server and its children run as --user (default
// nobody), and what it needs from folders that user may not enter is
// opened before root is given up.
TEST(PlayFaults, RootIsGivenUp)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "started without root, there is nothing to give up";
    const long nobody = 65534;
    // A tree only root may enter, as a checkout in /root is.
    const std::string closed = testing_support::make_temp_dir("tavo-play-closed-");
    ASSERT_EQ(chmod(closed.c_str(), 0700), 0);
    std::filesystem::copy(TAVO_PLAY_BUILT_TAVO_RUN, closed + "/tavo-run");
    std::filesystem::copy(TAVO_PLAY_SOURCE_WEB, closed + "/web", std::filesystem::copy_options::recursive);
    std::filesystem::copy(EXAMPLES_DIR, closed + "/examples", std::filesystem::copy_options::recursive);
    {
        PlayServer server({"--tavo-run=" + closed + "/tavo-run", "--web=" + closed + "/web",
                           "--examples=" + closed + "/examples", "--time-limit=30"});
        ASSERT_GT(server.port(), 0);
        EXPECT_EQ(user_ids_of(std::to_string(server.pid())), std::vector<long>(4, nobody));
        EXPECT_EQ(ask(server, raw_http::get("/")).status, 200);
        EXPECT_EQ(ask(server, raw_http::get("/api/examples")).body.find("HELLO") != std::string::npos, true);
        Answer hello = ask(server, raw_http::post("/api/run", hello_body()));
        ASSERT_EQ(hello.status, 200) << hello.body.substr(0, 300);
        EXPECT_EQ(json::parse(hello.body)["run"]["output"], example("HELLO.out"));
        Answer traced = ask(server, raw_http::post("/api/trace", hello_body()));
        EXPECT_EQ(traced.status, 200) << traced.body.substr(0, 300);

        const int fd = raw_http::connect_to(server.port());
        const std::string endless = "PROGRAM p; VAR x: INTEGER;\r\nBEGIN WHILE 0 == 0 DO x = x + 1; END.\r\n";
        ASSERT_TRUE(raw_http::send_all(fd, raw_http::post("/api/run", json{{"source", endless}}.dump())));
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (runs_in(server.work_dir()).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        std::vector<std::string> runs = runs_in(server.work_dir());
        ASSERT_FALSE(runs.empty());
        for (const std::string& pid : runs)
            EXPECT_EQ(user_ids_of(pid), std::vector<long>(4, nobody));
        close(fd);
        EXPECT_TRUE(server.leftovers().empty() || (std::this_thread::sleep_for(1s), server.leftovers().empty()));
        EXPECT_EQ(server.stop(), 0);
    }
    testing_support::remove_tree(closed);

    for (const char* user : {"--user=root", "--user=no-such-user-here"}) {
        testing_support::Outcome refused = testing_support::run({TAVO_PLAY_BINARY, user, "--port=0"}, ".");
        EXPECT_EQ(refused.status, 1) << user;
        EXPECT_TRUE(contains(refused.err, "--user")) << refused.err;
    }
}

} // namespace
