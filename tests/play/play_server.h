// A tavo-play server started for a test on a free loopback port, with its
// own work folder, stopped (and its exit status checked) at the end.
//
// With TAVO_PLAY_TEST_URL set (https://NAME:PORT, by tests/play/proxy_test.py)
// nothing is started: the tests talk to that address instead, a proxy in
// front of instances already started with the options the test would give,
// through TLS with the certificate TAVO_PLAY_TEST_CA, NAME meaning
// 127.0.0.1; the instances' work folders are TAVO_PLAY_TEST_WORK_DIRS
// (separated by ':'), and stopping them is the proxy test's.
#pragma once

#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "subprocess.h"

namespace play_test {

using json = nlohmann::json;

class PlayServer {
public:
    // `work_dir` empty: a new one, removed at the end; `address_space` > 0:
    // the server's RLIMIT_AS.
    explicit PlayServer(std::vector<std::string> options = {}, const std::string& work_dir = "",
                        rlim_t address_space = 0)
    {
        if (const char* url = std::getenv("TAVO_PLAY_TEST_URL")) {
            url_ = url;
            port_ = std::atoi(url_.c_str() + url_.rfind(':') + 1);
            own_work_dir_ = false;
            return;
        }
        own_work_dir_ = work_dir.empty();
        work_dir_ = own_work_dir_ ? testing_support::make_temp_dir("tavo-play-test-") : work_dir;
        std::vector<std::string> argv = {TAVO_PLAY_BINARY, "--port=0", "--quiet", "--work-dir=" + work_dir_};
        argv.insert(argv.end(), options.begin(), options.end());
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            if (address_space > 0) {
                rlimit limit{address_space, address_space};
                setrlimit(RLIMIT_AS, &limit);
            }
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::vector<char*> args;
            for (std::string& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        close(out[1]);
        port_ = read_port(out[0]);
        close(out[0]);
    }

    ~PlayServer()
    {
        stop();
        if (own_work_dir_)
            testing_support::remove_tree(work_dir_);
    }

    PlayServer(const PlayServer&) = delete;
    PlayServer& operator=(const PlayServer&) = delete;

    int port() const { return port_; }
    pid_t pid() const { return pid_; }
    const std::string& work_dir() const { return work_dir_; }

    // A line of /proc/PID/status in KiB ("VmRSS", "VmHWM"); -1 when unread.
    long memory_kib(const char* field) const
    {
        std::string status = testing_support::read_file("/proc/" + std::to_string(pid_) + "/status");
        std::size_t at = status.find(std::string(field) + ":");
        return at == std::string::npos ? -1 : std::atol(status.c_str() + at + std::string(field).size() + 1);
    }

    // Stops the server with SIGTERM; its exit status (-1: killed, after 10 s).
    int stop()
    {
        if (!url_.empty())
            return 0;
        if (pid_ <= 0)
            return stopped_status_;
        kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return stopped_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = 0;
        return stopped_status_ = -1;
    }

    // Kills the server as the out-of-memory killer would (SIGKILL).
    void kill_hard()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = 0;
        stopped_status_ = -1;
    }

    bool running() const
    {
        if (!url_.empty())
            return true;
        siginfo_t info{};
        return pid_ > 0 && waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

    // The requests' folders that are still there.
    std::vector<std::string> leftovers() const
    {
        std::vector<std::string> names;
        std::vector<std::string> folders = {work_dir_};
        if (!url_.empty())
            folders = split(std::getenv("TAVO_PLAY_TEST_WORK_DIRS") ? std::getenv("TAVO_PLAY_TEST_WORK_DIRS") : "");
        for (const std::string& folder : folders) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                names.push_back(entry.path().filename().string());
        }
        return names;
    }

    httplib::Client client(int timeout_seconds = 60) const
    {
        if (!url_.empty()) {
            httplib::Client c(url_);
            const std::string host = url_.substr(url_.find("//") + 2, url_.rfind(':') - url_.find("//") - 2);
            c.set_hostname_addr_map({{host, "127.0.0.1"}});
            c.set_ca_cert_path(std::getenv("TAVO_PLAY_TEST_CA") ? std::getenv("TAVO_PLAY_TEST_CA") : "");
            c.enable_server_certificate_verification(true);
            c.set_read_timeout(timeout_seconds, 0);
            c.set_write_timeout(timeout_seconds, 0);
            c.set_connection_timeout(10, 0);
            return c;
        }
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(timeout_seconds, 0);
        c.set_write_timeout(timeout_seconds, 0);
        c.set_connection_timeout(10, 0);
        return c;
    }

private:
    static std::vector<std::string> split(const std::string& list)
    {
        std::vector<std::string> parts;
        std::size_t start = 0;
        while (start <= list.size() && !list.empty()) {
            const std::size_t end = std::min(list.find(':', start), list.size());
            parts.push_back(list.substr(start, end - start));
            start = end + 1;
        }
        return parts;
    }

    // "tavo-play: serving http://127.0.0.1:PORT/", within 10 s.
    static int read_port(int fd)
    {
        std::string line;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c;
            if (read(fd, &c, 1) != 1)
                break;
            line += c;
        }
        size_t colon = line.rfind(':');
        return colon == std::string::npos ? -1 : std::atoi(line.c_str() + colon + 1);
    }

    std::string url_; // of the proxy, when the server is not the test's
    std::string work_dir_;
    bool own_work_dir_ = true;
    pid_t pid_ = -1;
    int port_ = -1;
    int stopped_status_ = -1;
};

inline std::string file_text(const std::string& path) { return testing_support::read_file(path); }

inline std::string example(const std::string& name) { return file_text(std::string(EXAMPLES_DIR) + "/" + name); }

} // namespace play_test
