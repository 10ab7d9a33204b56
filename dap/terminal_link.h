// The program's screen and keyboard in the editor's terminal (launch with
// "console": "integratedTerminal").
//
// The adapter runs without a terminal of its own, so the editor starts a
// small bridge in its terminal (runInTerminal): `tavo-dap --terminal
// SOCKET`. The bridge connects to a Unix socket that the adapter made in a
// private folder (mode 0700, the socket removed once connected; only a
// process of the same user is taken), switches its terminal to raw input
// and relays bytes: keys and the window's size to the adapter, the
// program's drawing back. The program's console is a pseudo-terminal of the
// adapter's (its slave side), so the machine draws the screen and reads
// keys exactly as tavo-run does on a terminal, and the editor's terminal
// is only ever changed by the bridge, which puts it back however it ends.
// Ctrl+C in the terminal ends the bridge, and with it the program.
//
// Frames both ways: one byte for the kind, two for the length (big
// endian), then that many bytes: 'k' keys, 'w' the window's rows and
// columns (two bytes each), 'o' output.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace tavodap {

class TerminalLink {
public:
    TerminalLink() = default;
    ~TerminalLink();
    TerminalLink(const TerminalLink&) = delete;
    TerminalLink& operator=(const TerminalLink&) = delete;

    // Makes the socket; `command` is what runInTerminal runs (`self` is
    // this program's path).
    bool listen(const std::string& self, std::vector<std::string>& command, std::string& error);
    // Waits up to `seconds` for the bridge and its window size, then opens
    // the pseudo-terminal and relays on a thread of its own. `gone` is
    // called on that thread when the bridge goes away.
    bool accept(double seconds, std::function<void()> gone, std::string& error);
    // The program's console: the pseudo-terminal's slave side.
    int console_fd() const { return slave_; }
    // Types Enter on the program's keyboard, so that a read waiting for a
    // line returns (when the program is to stop). Thread-safe.
    void type_enter();
    // Makes accept() give up now. Thread-safe.
    void cancel();
    // Ends the relay: what is left of the program's drawing goes out first,
    // then the bridge is told (the socket closes) and ends.
    void close();

private:
    void relay();
    bool read_frames();
    void remove_socket();

    std::string folder_, socket_path_;
    int listener_ = -1, socket_ = -1, master_ = -1, slave_ = -1;
    int stop_pipe_[2] = {-1, -1};
    std::string from_bridge_; // bytes of frames not yet taken
    std::function<void()> gone_;
    std::atomic<bool> bridge_gone_{false};
    std::thread relay_;
};

// `tavo-dap --terminal SOCKET`: the bridge, run in the editor's terminal.
// Returns the exit status.
int run_terminal_bridge(const std::string& socket_path);

} // namespace tavodap
