// One debug session: the Debug Adapter Protocol's requests and events for
// one program at a time, live on the machine (not a replay).
//
// The session's thread takes everything in turn from one queue: the
// client's messages (read on the connection's thread), the ends of the
// program's pieces of run (on the run's thread), the program's output and
// the terminal's news. The program runs in pieces (debug_run.h); while a
// piece runs, the only work done on the run's thread besides the program is
// deciding at the few offsets that need it (breakpoints, pause points, and
// while stepping the line entries) whether to stop there.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "call_stack.h"
#include "code_places.h"
#include "connection.h"
#include "debug_run.h"
#include "expression.h"
#include "program.h"
#include "terminal_link.h"

namespace tavodap {

// What `launch` asks for.
struct LaunchSettings {
    std::string program;
    std::string folder; // `cwd`: where a relative program is, and the terminal's folder
    std::string input;  // the bytes the program reads (internalConsole)
    bool stop_on_entry = false;
    double time_limit = 60; // seconds; 0: none
    enum class Console { kInternal, kTerminal } console = Console::kInternal;
    std::string terminal_kind = "integrated"; // or "external"
    bool no_debug = false;
};

// A condition on how often a breakpoint was reached (`hitCondition`):
// "5" or "==5", ">5", ">=5", "<5", "<=5", "%5" (every fifth).
struct HitCondition {
    char op = 0; // 0: none; '=', '>', 'g' (>=), '<', 'l' (<=), '%'
    uint64_t count = 0;
    bool parse(const std::string& text, std::string& error);
    bool holds(uint64_t hits) const;
};

struct Breakpoint {
    enum class Kind { kSource, kNas, kFunction, kInstruction };
    Kind kind = Kind::kSource;
    int id = 0;
    json request;  // as the client sent it, read again when the program changes
    long line = 0; // where it stands now (a source or NAS line)
    bool verified = false;
    std::string message; // why it is not verified
    std::vector<uint16_t> offsets;
    int owner = kMainProgram; // whose names its expressions use
    bool has_condition = false;
    Expression condition;
    HitCondition hits;
    bool logpoint = false;
    struct LogPart {
        std::string text;      // literal text, or the expression's text
        bool value = false;    // an expression {...}
        Expression expression; // bound when `value`
        std::string error;     // why it cannot be computed
    };
    std::vector<LogPart> log;
    uint64_t hit_count = 0;
};

// A memoryReference or instructionReference ("0x0105"), moved by `offset`
// bytes, as a segment offset.
bool parse_memory_reference(const json& reference, long long offset, uint16_t& address);

class Session {
public:
    // `self` is this program's path, for the terminal's bridge.
    Session(Connection& connection, std::string self);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Serves the client until it disconnects or goes away; the program is
    // ended and everything it used is gone when this returns.
    void serve();

private:
    // --- the queue ---
    struct Event {
        enum class Kind { kIncoming, kPieceEnded, kOutput, kTerminalReady, kTerminalFailed, kTerminalGone };
        Kind kind = Kind::kOutput;
        Incoming incoming;
        uint64_t generation = 0; // of the run or terminal it is about
        std::string text;
    };
    static Event news(Event::Kind kind, uint64_t generation = 0, std::string text = "");
    void post(Event event);
    Event next_event();

    // --- messages ---
    void take(const Incoming& incoming);
    void handle(const json& request);
    void respond(const json& request, json body = json::object());
    void fail(const json& request, const std::string& message);
    void send_event(const std::string& name, json body = json::object());
    void output(const std::string& category, const std::string& text); // UTF-8, from the session's thread
    void queue_output(const std::string& category, std::string text);  // any thread
    void flush_output();

    // --- lifecycle (session.cpp) ---
    void on_initialize(const json& request);
    void on_launch(const json& request);
    void on_restart(const json& request);
    void on_configuration_done(const json& request);
    void on_disconnect(const json& request);
    void on_terminate(const json& request);
    void on_run_in_terminal_answer(const json& response);
    bool read_launch(const json& arguments, LaunchSettings& settings, std::string& error);
    bool load(const json& request);
    void prepare_console(const json& request);
    void start_terminal(const json& request);
    void on_terminal_ready(uint64_t generation);
    void maybe_start();
    void end_program();
    void program_ended();
    void finish_end();

    // --- running (stepping.cpp) ---
    struct Plan {
        enum class Kind { kContinue, kEntry, kLine, kOverCall, kInstruction, kOutOfRoutine, kOutByReturn };
        enum class Step { kNext, kIn, kOut };
        Kind kind = Kind::kContinue;
        Step step = Step::kNext;
        long from_line = 0;
        uint16_t base_sp = 0;
        uint16_t target = 0;
    };
    struct Cause {
        enum class Kind { kNone, kPause, kReconfigure, kBreakpoint, kStep, kEntry, kConditionFailed };
        Kind kind = Kind::kNone;
        std::vector<int> breakpoints;
        std::string text;
    };
    void on_continue(const json& request);
    void on_step(const json& request, Plan::Step step);
    void on_pause(const json& request);
    bool stopped_or_fail(const json& request);
    void go(const Plan& plan);
    Plan line_step(Plan::Step step);
    Plan instruction_step(Plan::Step step);
    bool decide(uint16_t offset); // on the run's thread
    bool breakpoints_stop(uint16_t offset);
    void on_piece_ended(uint64_t generation);
    void stopped(const std::string& reason, json extra = json::object());
    uint16_t stack_pointer() const;

    // --- breakpoints (breakpoints.cpp) ---
    void on_set_breakpoints(const json& request);
    void on_set_function_breakpoints(const json& request);
    void on_set_instruction_breakpoints(const json& request);
    void on_set_exception_breakpoints(const json& request);
    void on_breakpoint_locations(const json& request);
    void set_breakpoints(const json& request, Breakpoint::Kind kind, std::vector<Breakpoint>& list);
    Breakpoint make_breakpoint(Breakpoint::Kind kind, const json& fields);
    void place(Breakpoint& bp);
    void read_conditions(Breakpoint& bp);
    json breakpoint_json(const Breakpoint& bp) const;
    void place_all_again();
    void apply_breakpoints();
    void breakpoints_changed();
    bool hit(Breakpoint& bp);
    std::string log_message(Breakpoint& bp);

    // --- looking (looking.cpp) ---
    struct Frame {
        int owner = kMainProgram;
        long line = 0;        // source line, or the NAS line of a machine frame
        uint16_t ip = 0;      // the instruction (the return site for callers)
        bool machine = false; // the NAS line frame on top of an instruction step
    };
    void on_threads(const json& request);
    void on_stack_trace(const json& request);
    void on_scopes(const json& request);
    void on_variables(const json& request);
    void on_set_variable(const json& request);
    void on_evaluate(const json& request);
    void on_source(const json& request);
    void on_loaded_sources(const json& request);
    void on_disassemble(const json& request);
    void on_read_memory(const json& request);
    void on_exception_info(const json& request);
    const std::vector<Frame>& frames();
    const Frame* frame_by_id(long long id);
    json source_json() const;
    json nas_source_json() const;
    std::string formatted(int32_t value, bool hex, int digits = 8) const;
    bool load_operand(const Operand& operand, int32_t& value) const;
    bool compute(const std::string& text, int owner, bool condition, int32_t& value, std::string& error,
                 Expression* parsed = nullptr) const;
    long current_line() const;

    Connection& connection_;
    std::string self_;
    std::mutex queue_mutex_;
    std::condition_variable queue_wake_;
    std::deque<Event> queue_;
    bool done_ = false;

    std::mutex output_mutex_;
    std::vector<std::pair<std::string, std::string>> output_; // (category, text) not yet sent
    bool output_posted_ = false;
    uint64_t output_sent_ = 0;

    // The client.
    bool lines_start_at_1_ = true;
    bool columns_start_at_1_ = true;
    bool client_runs_terminal_ = false;
    bool initialized_sent_ = false;
    bool configured_ = false;

    // The program.
    enum class State { kIdle, kLoaded, kRunning, kStopped, kEnded };
    State state_ = State::kIdle;
    LaunchSettings settings_;
    json pending_launch_; // the launch (or restart) to answer once configured
    bool console_ready_ = false;
    std::unique_ptr<DebugProgram> program_;
    std::unique_ptr<CodePlaces> places_;
    std::unique_ptr<tavorun::Pc> pc_; // until the run takes it
    std::unique_ptr<DebugRun> run_;
    std::unique_ptr<TerminalLink> terminal_;
    std::thread terminal_waiter_;
    long long run_in_terminal_seq_ = -1;
    // Of the run and terminal, so that stale news is dropped; the program's
    // output, on the run's thread, reads it too.
    std::atomic<uint64_t> generation_{0};
    tavorun::Limits limits_;

    // While a piece runs: what it was started for and why it stopped. The
    // run's thread writes cause_ and the breakpoints' counts during a
    // piece; the session's thread reads them once it ended.
    Plan plan_;
    Cause cause_;
    std::atomic<bool> pause_wanted_{false};
    std::atomic<bool> reconfigure_wanted_{false};
    std::atomic<bool> ending_{false};
    bool instruction_view_ = false; // the last stop came from a step by instruction
    long last_line_ = 0;            // the last source line the program stopped in
    tavorun::RunResult stop_;       // the last piece's result
    bool exception_stop_ = false;   // stopped on an exception: the program has ended
    std::string end_messages_;      // what the end says, once reported

    // Breakpoints as asked for (the session's), and the copies a piece of
    // the run uses (its own while it runs; made again between pieces).
    std::vector<Breakpoint> source_breakpoints_, nas_breakpoints_, function_breakpoints_, instruction_breakpoints_;
    std::vector<Breakpoint> active_breakpoints_;
    bool break_on_divide_ = true, break_on_time_limit_ = true;
    int next_breakpoint_id_ = 1;
    bool breakpoints_dirty_ = true; // the offsets below are to be made again
    std::unordered_map<uint16_t, std::vector<Breakpoint*>> breakpoints_at_;
    std::vector<bool> has_breakpoint_ = std::vector<bool>(0x10000); // by offset: breakpoints_at_ has it
    std::vector<uint16_t> continue_offsets_, step_offsets_, entry_offsets_;

    // Per stop.
    bool frames_ready_ = false;
    std::vector<Frame> frames_;
};

} // namespace tavodap
