// The server under load and faults, on loopback and bounded in time: many
// endless programs at once, a full queue, slow clients, clients that hang
// up during a run. Afterwards the server still serves and every request's
// folder is gone.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "play_server.h"
#include "raw_http.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using play_test::example;
using play_test::json;
using play_test::PlayServer;

const std::string kEndless = "PROGRAM p; VAR x: INTEGER;\r\nBEGIN WHILE 0 == 0 DO x = x + 1; END.\r\n";

std::string body_of(const std::string& source) { return json{{"source", source}}.dump(); }

// Waits up to `limit` for the work folder to empty.
bool folders_gone(const PlayServer& server, std::chrono::seconds limit)
{
    auto deadline = Clock::now() + limit;
    while (!server.leftovers().empty() && Clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    return server.leftovers().empty();
}

// A compilation answered, and how long it took.
Clock::duration timed_compile(const PlayServer& server, bool& ok)
{
    httplib::Client client = server.client(30);
    auto started = Clock::now();
    httplib::Result r = client.Post("/api/compile", body_of(example("HELLO.TVS")), "application/json");
    ok = r && r->status == 200 && json::parse(r->body)["status"] == 0;
    return Clock::now() - started;
}

int connect_to(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string raw_post(const std::string& path, const std::string& body)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// 200 endless programs at once: each is stopped at the time limit and
// answered so; a compilation sent meanwhile does not wait for them.
TEST(PlayLoad, TwoHundredEndlessRuns)
{
    constexpr int kRuns = 200;
    PlayServer server({"--time-limit=0.5", "--max-runs=16", "--queue=200"});
    ASSERT_GT(server.port(), 0);
    std::atomic<int> stopped{0}, other{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kRuns; ++i)
        clients.emplace_back([&] {
            httplib::Client client = server.client(120);
            httplib::Result r = client.Post("/api/run", body_of(kEndless), "application/json");
            json answer = r ? json::parse(r->body, nullptr, false) : json();
            bool limited = r && r->status == 200 && answer.contains("run") && answer["run"]["reason"] == "time limit";
            ++(limited ? stopped : other);
            if (!limited && other == 1)
                ADD_FAILURE() << (r ? std::to_string(r->status) + " " + r->body.substr(0, 300)
                                    : httplib::to_string(r.error()));
        });
    std::this_thread::sleep_for(1s);
    bool compiled = false;
    Clock::duration took = timed_compile(server, compiled);
    EXPECT_TRUE(compiled);
    EXPECT_LT(took, 2s) << "a compilation waited behind the runs";
    for (std::thread& t : clients)
        t.join();
    EXPECT_EQ(stopped, kRuns);
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(folders_gone(server, 5s));
    EXPECT_EQ(server.stop(), 0);
}

// Beyond the runs and the queue, 503 with Retry-After at once.
TEST(PlayLoad, FullQueueTurnsAway)
{
    PlayServer server({"--time-limit=3", "--max-runs=1", "--queue=1"});
    std::vector<std::thread> busy;
    for (int i = 0; i < 2; ++i)
        busy.emplace_back([&] { server.client(30).Post("/api/run", body_of(kEndless), "application/json"); });
    std::this_thread::sleep_for(1s);
    auto started = Clock::now();
    httplib::Result r = server.client(30).Post("/api/run", body_of(example("HELLO.TVS")), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
    EXPECT_EQ(r->get_header_value("Retry-After"), "3");
    EXPECT_TRUE(json::parse(r->body)["error"].get<std::string>().find("--queue") != std::string::npos);
    EXPECT_LT(Clock::now() - started, 1s);
    // Compilations are not runs: they are served all the same.
    bool compiled = false;
    EXPECT_LT(timed_compile(server, compiled), 2s);
    EXPECT_TRUE(compiled);
    for (std::thread& t : busy)
        t.join();
    EXPECT_TRUE(folders_gone(server, 5s));
}

// Clients that send their request a byte a second hold a connection each,
// but the others are served meanwhile and after.
TEST(PlayLoad, SlowClients)
{
    constexpr int kSlow = 20;
    PlayServer server;
    std::vector<int> sockets;
    for (int i = 0; i < kSlow; ++i)
        sockets.push_back(connect_to(server.port()));
    const std::string request = raw_post("/api/compile", body_of(example("HELLO.TVS")));
    for (size_t sent = 0; sent < 6; ++sent) {
        for (int fd : sockets)
            ASSERT_EQ(send(fd, request.data() + sent, 1, MSG_NOSIGNAL), 1);
        bool compiled = false;
        EXPECT_LT(timed_compile(server, compiled), 2s);
        EXPECT_TRUE(compiled);
        std::this_thread::sleep_for(1s);
    }
    for (int fd : sockets)
        close(fd);
    bool compiled = false;
    timed_compile(server, compiled);
    EXPECT_TRUE(compiled);
    EXPECT_TRUE(server.running());
}

// A client that hangs up during a run: the run is stopped long before its
// time limit, its folder removed, and the server goes on.
TEST(PlayLoad, ClientLeavesMidRun)
{
    PlayServer server({"--time-limit=60"});
    for (int i = 0; i < 3; ++i) {
        int fd = connect_to(server.port());
        ASSERT_GE(fd, 0);
        const std::string request = raw_post("/api/run", body_of(kEndless));
        ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        auto deadline = Clock::now() + 10s;
        while (server.leftovers().empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_FALSE(server.leftovers().empty()) << "the run did not start";
        close(fd);
        EXPECT_TRUE(folders_gone(server, 5s)) << "the run went on after its client left";
    }
    httplib::Result r = server.client().Post("/api/run", body_of(example("HELLO.TVS")), "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(json::parse(r->body)["run"]["output"], example("HELLO.out"));
    EXPECT_EQ(server.stop(), 0);
}

// The limits per client address: connections open at once (beyond, 503
// and closed) and runs a second (beyond, 429), each address on its own.
TEST(PlayLoad, LimitsPerAddress)
{
    PlayServer server({"--max-connections-per-address=5", "--runs-per-second=3"});
    std::vector<int> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(raw_http::connect_to(server.port(), "127.0.0.2"));
    std::vector<raw_http::Answer> refused = raw_http::answers_in(
        raw_http::exchange(server.port(), raw_http::get("/api/examples"), 5, false, 1, "127.0.0.2"));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].status, 503);
    EXPECT_NE(refused[0].body.find("--max-connections-per-address"), std::string::npos);
    std::vector<raw_http::Answer> other = raw_http::answers_in(
        raw_http::exchange(server.port(), raw_http::get("/api/examples"), 5, false, 1, "127.0.0.3"));
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].status, 200);
    for (int fd : held)
        close(fd);

    // Of five runs at once from one address, the second's worth is not let
    // in (the turns come back at 3 a second: at most 4 in the first
    // moments); another address's is.
    std::vector<raw_http::Answer> runs(5);
    std::vector<std::thread> clients;
    for (raw_http::Answer& run : runs)
        clients.emplace_back([&server, &run] {
            std::vector<raw_http::Answer> got = raw_http::answers_in(raw_http::exchange(
                server.port(), raw_http::post("/api/run", body_of(example("HELLO.TVS"))), 30, false, 1, "127.0.0.4"));
            if (!got.empty())
                run = got.front();
        });
    for (std::thread& t : clients)
        t.join();
    int limited = 0;
    for (const raw_http::Answer& run : runs) {
        EXPECT_TRUE(run.status == 200 || run.status == 429) << run.status;
        if (run.status == 429) {
            ++limited;
            EXPECT_EQ(run.headers.at("retry-after"), "1");
            EXPECT_NE(run.body.find("--runs-per-second"), std::string::npos);
        }
    }
    EXPECT_GE(limited, 1);
    std::vector<raw_http::Answer> elsewhere = raw_http::answers_in(raw_http::exchange(
        server.port(), raw_http::post("/api/run", body_of(example("HELLO.TVS"))), 20, false, 1, "127.0.0.5"));
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_EQ(elsewhere[0].status, 200);
}

// A request whose header does not arrive in time has its connection
// closed, and so has an idle kept-alive connection after its timeout.
TEST(PlayLoad, Timeouts)
{
    PlayServer server({"--header-timeout=1", "--idle-timeout=2"});
    auto started = Clock::now();
    EXPECT_EQ(raw_http::exchange(server.port(), "POST /api/compile HTTP/1.1\r\nHost: 127", 10), "");
    EXPECT_GE(Clock::now() - started, 900ms);
    EXPECT_LT(Clock::now() - started, 5s);

    const int fd = raw_http::connect_to(server.port());
    started = Clock::now();
    EXPECT_EQ(raw_http::read_all(fd, 10), "");
    EXPECT_GE(Clock::now() - started, 1500ms);
    EXPECT_LT(Clock::now() - started, 6s);
    close(fd);
    bool compiled = false;
    timed_compile(server, compiled);
    EXPECT_TRUE(compiled);
}

} // namespace
