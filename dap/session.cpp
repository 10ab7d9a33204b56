/*
 * Runs one debug session as a loop over a queue of events: client messages, ended pieces of the
 * run, program output and news of the terminal are handled one after another on the thread that
 * called serve. Other threads hand in their news through post and queue_output. A launch passes
 * through read_launch, load and prepare_console to maybe_start, which waits until the client has
 * configured the session and a console is there; a restart takes the same way after end_program.
 * Each teardown and each new console raises generation_, by which late news of an earlier run is
 * recognised and dropped.
 */
#include "session.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "arguments.h"
#include "machine/image.h"
#include "runner/exit_status.h"
#include "runner/runtime_error.h"
#include "text.h"

namespace tavodap {

namespace {

// The most output the debug console is sent; a program that writes more is
// stopped with the machine's "output limit reached".
constexpr uint64_t kOutputCap = 16u << 20;
// How long the editor's terminal may take to start the program's console.
constexpr double kTerminalPatience = 15;

// A field that is present but null counts as wrong. Handlers can therefore read fields of
// "arguments" without testing its kind first.
bool is_object_or_missing(const json& message, const char* field)
{
    return !message.contains(field) || message[field].is_object();
}

} // namespace

Session::Session(Connection& connection, std::string self) : connection_(connection), self_(std::move(self)) {}

Session::~Session()
{
    // After serve this is a second call that finds nothing left to end; it matters when the
    // session is destroyed without serve having come to its end.
    end_program();
    if (terminal_waiter_.joinable())
        terminal_waiter_.join();
}

// --- the queue ----------------------------------------------------------------

Session::Event Session::news(Event::Kind kind, uint64_t generation, std::string text)
{
    Event event;
    event.kind = kind;
    event.generation = generation;
    event.text = std::move(text);
    return event;
}

void Session::post(Event event)
{
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.push_back(std::move(event));
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    queue_wake_.notify_one();
}

Session::Event Session::next_event()
{
    std::unique_lock<std::mutex> lock(queue_mutex_);
    // The condition covers both an event posted before the wait began and a wakeup without cause;
    // front() on an empty queue would be undefined.
    queue_wake_.wait(lock, [this]() { return !queue_.empty(); });
    Event event = std::move(queue_.front());
    queue_.pop_front();
    return event;
}

void Session::serve()
{
    // The callback only wraps the message and queues it, so requests are handled in the loop below
    // and not on the thread that delivers them.
    connection_.start([this](Incoming incoming) {
        Event event = news(Event::Kind::kIncoming);
        event.incoming = std::move(incoming);
        post(std::move(event));
    });
    while (!done_) {
        Event event = next_event();
        switch (event.kind) {
        case Event::Kind::kIncoming: take(event.incoming); break;
        case Event::Kind::kPieceEnded: on_piece_ended(event.generation); break;
        case Event::Kind::kOutput: flush_output(); break;
        case Event::Kind::kTerminalReady: on_terminal_ready(event.generation); break;
        case Event::Kind::kTerminalFailed:
            // Two reports can come for one launch: the editor's refusal and the waiter giving up.
            // The first clears pending_launch_ and, through end_program, raises the generation, so
            // the second falls through here and the launch is answered once.
            if (event.generation == generation_ && !pending_launch_.is_null()) {
                fail(pending_launch_, event.text);
                pending_launch_ = json();
                end_program();
            }
            break;
        case Event::Kind::kTerminalGone:
            // A terminal closed after the program has ended is no news. While the program runs or
            // is stopped, it loses its screen and keyboard, so the run is ended too.
            if (event.generation == generation_ && (state_ == State::kRunning || state_ == State::kStopped)) {
                output("console", "tavo-dap: the program's terminal was closed: the program was stopped\n");
                end_program();
                send_event("terminated");
            }
            break;
        }
    }
    // done_ is set by now, so this also answers a launch still waiting. The connection is stopped
    // afterwards, so that answer can still go out.
    end_program();
    connection_.stop(); // nothing is delivered to this session any more
}

// --- messages -----------------------------------------------------------------

void Session::take(const Incoming& incoming)
{
    if (incoming.kind == Incoming::Kind::kClosed) {
        done_ = true; // the client is gone: the program goes with it
        return;
    }
    if (incoming.kind == Incoming::Kind::kMalformed) {
        output("console", "tavo-dap: " + incoming.body + "\n");
        return;
    }
    // The last argument turns exceptions off: bad text gives a discarded value, which the next
    // test catches.
    json message = json::parse(incoming.body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) {
        output("console", "tavo-dap: dropped a message that is no JSON object\n");
        return;
    }
    const json type = message.value("type", json());
    if (type == "response") {
        on_run_in_terminal_answer(message);
        return;
    }
    // respond reads "seq" and "command" without testing for them, so both are settled here before
    // a handler sees the request.
    if (type != "request" || !message.value("command", json()).is_string() ||
        !message.value("seq", json()).is_number_integer() || !is_object_or_missing(message, "arguments")) {
        output("console", "tavo-dap: dropped a message that is no request (it needs \"type\": \"request\", a "
                          "\"command\", a whole \"seq\" and \"arguments\" as an object)\n");
        // With a usable "seq" the client can match an answer to its request, so it gets a failure
        // instead of waiting for a response.
        if (type == "request" && message.value("seq", json()).is_number_integer())
            fail(message, "a request needs a \"command\" and \"arguments\" as an object");
        return;
    }
    try {
        handle(message);
    } catch (const json::exception& e) {
        // A field of the wrong kind: the request is answered, the session goes on.
        fail(message, std::string("malformed arguments: ") + e.what());
    }
}

void Session::handle(const json& request)
{
    const std::string command = request["command"];
    static const std::map<std::string, void (Session::*)(const json&)> handlers = {
        {"initialize", &Session::on_initialize},
        {"launch", &Session::on_launch},
        {"restart", &Session::on_restart},
        {"configurationDone", &Session::on_configuration_done},
        {"disconnect", &Session::on_disconnect},
        {"terminate", &Session::on_terminate},
        {"setBreakpoints", &Session::on_set_breakpoints},
        {"setFunctionBreakpoints", &Session::on_set_function_breakpoints},
        {"setInstructionBreakpoints", &Session::on_set_instruction_breakpoints},
        {"setExceptionBreakpoints", &Session::on_set_exception_breakpoints},
        {"breakpointLocations", &Session::on_breakpoint_locations},
        {"continue", &Session::on_continue},
        {"pause", &Session::on_pause},
        {"threads", &Session::on_threads},
        {"stackTrace", &Session::on_stack_trace},
        {"scopes", &Session::on_scopes},
        {"variables", &Session::on_variables},
        {"setVariable", &Session::on_set_variable},
        {"evaluate", &Session::on_evaluate},
        {"source", &Session::on_source},
        {"loadedSources", &Session::on_loaded_sources},
        {"disassemble", &Session::on_disassemble},
        {"readMemory", &Session::on_read_memory},
        {"exceptionInfo", &Session::on_exception_info},
    };
    // The three step requests differ only in the kind of step and share one handler, so they are
    // picked out before the table is searched.
    if (command == "next" || command == "stepIn" || command == "stepOut") {
        on_step(request, command == "next"     ? Plan::Step::kNext
                         : command == "stepIn" ? Plan::Step::kIn
                                               : Plan::Step::kOut);
        return;
    }
    const auto handler = handlers.find(command);
    if (handler == handlers.end()) {
        fail(request, "tavo-dap does not know the request '" + command + "'");
        return;
    }
    (this->*handler->second)(request);
}

// Answers a request with success. An empty body is left out of the message. The request may be one
// kept from earlier, as maybe_start does with the launch.
void Session::respond(const json& request, json body)
{
    json response = {
        {"type", "response"}, {"request_seq", request["seq"]}, {"success", true}, {"command", request["command"]}};
    if (!body.empty())
        response["body"] = std::move(body);
    flush_output(); // what the program wrote before comes first
    connection_.send(std::move(response));
}

// Reads the request through defaults, unlike respond, because take calls it for requests that lack
// a proper "command". The default is a json value, so a command of the wrong kind is sent back as
// it came and does not throw.
void Session::fail(const json& request, const std::string& message)
{
    flush_output();
    connection_.send({{"type", "response"},
                      {"request_seq", request.value("seq", json(0))},
                      {"success", false},
                      {"command", request.value("command", json(""))},
                      {"message", message},
                      {"body", {{"error", {{"id", 1}, {"format", message}, {"showUser", true}}}}}});
}

void Session::send_event(const std::string& name, json body)
{
    // Output queued so far goes out ahead of the event, so the client has the program's last text
    // before it hears of a stop or an end.
    flush_output();
    json event = {{"type", "event"}, {"event", name}};
    if (!body.empty())
        event["body"] = std::move(body);
    connection_.send(std::move(event));
}

void Session::output(const std::string& category, const std::string& text)
{
    queue_output(category, text);
    flush_output();
}

// Collects text under output_mutex_, joining neighbours of one category: "A" and "B" to stdout and
// then "C" to stderr make two entries, "AB" and "C". The text waits here until flush_output sends
// it.
void Session::queue_output(const std::string& category, std::string text)
{
    bool post_now = false;
    {
        std::lock_guard<std::mutex> lock(output_mutex_);
        if (!output_.empty() && output_.back().first == category)
            output_.back().second += text;
        else
            output_.emplace_back(category, std::move(text));
        // One kOutput event is enough for all text gathered before the next flush. A thousand
        // small writes by a busy program put one event in the queue, not a thousand.
        post_now = !output_posted_;
        output_posted_ = true;
    }
    // Posted after output_mutex_ is released, so this thread does not hold both mutexes at once.
    // The generation is 0 because the loop does not look at it for output.
    if (post_now)
        post(news(Event::Kind::kOutput, 0, ""));
}

void Session::flush_output()
{
    std::vector<std::pair<std::string, std::string>> pending;
    {
        std::lock_guard<std::mutex> lock(output_mutex_);
        // The entries are swapped out and sent without the lock, so a slow client does not hold up
        // the program's writes. Clearing output_posted_ in the same step lets text that arrives
        // later post an event again.
        pending.swap(output_);
        output_posted_ = false;
    }
    for (auto& [category, text] : pending)
        connection_.send(
            {{"type", "event"}, {"event", "output"}, {"body", {{"category", category}, {"output", text}}}});
}

// --- lifecycle ------------------------------------------------------------------

void Session::on_initialize(const json& request)
{
    const json args = request.value("arguments", json::object());
    lines_start_at_1_ = args.value("linesStartAt1", true);
    columns_start_at_1_ = args.value("columnsStartAt1", true);
    client_runs_terminal_ = args.value("supportsRunInTerminalRequest", false);
    // The "initialized" event does not follow this answer. prepare_console sends it once a program
    // is loaded, so the breakpoints a client sets in reply meet a program whose places are known.
    respond(request, {{"supportsConfigurationDoneRequest", true},
                      {"supportsFunctionBreakpoints", true},
                      {"supportsConditionalBreakpoints", true},
                      {"supportsHitConditionalBreakpoints", true},
                      {"supportsLogPoints", true},
                      {"supportsEvaluateForHovers", true},
                      {"supportsSetVariable", true},
                      {"supportsRestartRequest", true},
                      {"supportsTerminateRequest", true},
                      {"supportTerminateDebuggee", true},
                      {"supportsDisassembleRequest", true},
                      {"supportsSteppingGranularity", true},
                      {"supportsInstructionBreakpoints", true},
                      {"supportsReadMemoryRequest", true},
                      {"supportsExceptionInfoRequest", true},
                      {"supportsLoadedSourcesRequest", true},
                      {"supportsValueFormattingOptions", true},
                      {"supportsBreakpointLocationsRequest", true},
                      {"exceptionBreakpointFilters",
                       json::array({{{"filter", "divide"},
                                     {"label", "Divide overflow"},
                                     {"description",
                                      "Stop at the line whose division by zero (or -2147483648 / -1) ends the program"},
                                     {"default", true}},
                                    {{"filter", "timeLimit"},
                                     {"label", "Time limit"},
                                     {"description", "Stop at the line the program is at when its time limit runs out"},
                                     {"default", true}}})}});
}

// Fills settings from a launch's arguments and stops at the first error, leaving settings partly
// filled. on_restart therefore reads into a copy, so that bad arguments leave the settings in
// force as they were.
bool Session::read_launch(const json& args, LaunchSettings& settings, std::string& error)
{
    settings = LaunchSettings{};
    const json program = args.value("program", json());
    if (!program.is_string() || program.get<std::string>().empty()) {
        error = "launch needs \"program\": the .TVS source (or a .COM program) to debug";
        return false;
    }
    settings.program = program;
    settings.folder = text_field(args, "cwd");
    const bool has_input = args.contains("input"), has_file = args.contains("inputFile");
    if (has_input && has_file) {
        error = "launch takes \"input\" or \"inputFile\", not both";
        return false;
    }
    std::string text, bad;
    if (has_input) {
        if (!args["input"].is_string()) {
            error = "\"input\" is the text the program reads, a string";
            return false;
        }
        text = args["input"];
    } else if (has_file) {
        if (!args["inputFile"].is_string()) {
            error = "\"inputFile\" is the name of a file, a string";
            return false;
        }
        std::filesystem::path file = args["inputFile"].get<std::string>();
        // A relative input file is looked for from "cwd", as the program itself is; without "cwd"
        // it is taken from the adapter's own working folder.
        if (file.is_relative() && !settings.folder.empty())
            file = std::filesystem::path(settings.folder) / file;
        std::string bytes;
        if (!read_regular_file(file.string(), bytes, error))
            return false;
        settings.input = std::move(bytes);
    }
    // Text given as "input" arrives as UTF-8 and is converted to code page 437, while the bytes of
    // an "inputFile" are handed on unchanged.
    if (has_input && !utf8_to_bytes(text, settings.input, bad)) {
        error = "\"input\" holds '" + bad + "', which DOS (code page 437) has no character for";
        return false;
    }
    settings.stop_on_entry = flag_field(args, "stopOnEntry");
    settings.no_debug = flag_field(args, "noDebug");
    if (args.contains("timeLimit")) {
        const json limit = args["timeLimit"];
        // The kind is tested first, because get on a string would throw. The negated comparison
        // turns away NaN as well as negative numbers. Both ends of the range, 0 and 1000000, are
        // accepted.
        if (!limit.is_number() || !(limit.get<double>() >= 0) || limit.get<double>() > 1000000) {
            error = "\"timeLimit\" is the seconds the program may run, from 0 (no limit) to 1000000";
            return false;
        }
        settings.time_limit = limit;
    }
    const std::string console = text_field(args, "console", "internalConsole");
    if (console == "integratedTerminal" || console == "externalTerminal") {
        settings.console = LaunchSettings::Console::kTerminal;
        settings.terminal_kind = console == "integratedTerminal" ? "integrated" : "external";
        if (has_input || has_file) {
            error = "\"input\" and \"inputFile\" go with \"console\": \"internalConsole\"; in a terminal the "
                    "program reads the keyboard";
            return false;
        }
    } else if (console != "internalConsole") {
        error = "\"console\" is \"internalConsole\" (the output in the debug console) or \"integratedTerminal\" "
                "(the program's screen and keyboard in the editor's terminal)";
        return false;
    }
    return true;
}

void Session::on_launch(const json& request)
{
    // A program that has ended leaves the state at kEnded, so it is run again by restart and not
    // by a second launch. A launch whose program could not be loaded leaves kIdle, and the client
    // may try again.
    if (state_ != State::kIdle || !pending_launch_.is_null()) {
        fail(request, "the program is launched already");
        return;
    }
    std::string error;
    if (!read_launch(request.value("arguments", json::object()), settings_, error)) {
        fail(request, error);
        return;
    }
    if (!load(request))
        return;
    // The launch is not answered yet: prepare_console keeps it as pending_launch_, and maybe_start
    // answers it when the program starts.
    prepare_console(request);
}

// Loads settings_.program; false (the request answered) when it cannot run.
bool Session::load(const json& request)
{
    // Loaded into an object of its own that replaces program_ only on success, so a restart that
    // fails to load keeps the program loaded before.
    auto program = std::make_unique<DebugProgram>();
    std::string messages, error;
    const Loaded loaded = load_program(settings_.program, settings_.folder, *program, messages, error);
    // Shown before the result is looked at, so the warnings of a source that does compile appear
    // as well.
    if (!messages.empty())
        output("stderr", bytes_to_utf8(messages));
    if (loaded == Loaded::kNotCompiled) {
        const std::size_t errors = program->errors;
        fail(request, std::filesystem::path(program->path).filename().string() + " does not compile (" +
                          std::to_string(errors) + (errors == 1 ? " error" : " errors") + "): see the debug console");
        return false;
    }
    if (loaded == Loaded::kFailed) {
        fail(request, bytes_to_utf8(error));
        return false;
    }
    program_ = std::move(program);
    places_ = std::make_unique<CodePlaces>(*program_);
    limits_ = tavorun::Limits{};
    limits_.seconds = settings_.time_limit;
    limits_.output_bytes = kOutputCap;
    last_line_ = 0;
    instruction_view_ = exception_stop_ = false;
    end_messages_.clear();
    if (!program_->has_source)
        output("console", "tavo-dap: " + std::filesystem::path(program_->path).filename().string() +
                              (program_->has_nas ? " has no source beside it: it is debugged by its NAS lines\n"
                                                 : " has neither source nor NAS text beside it: it is debugged by its "
                                                   "bytes\n"));
    place_all_again();
    return true;
}

void Session::prepare_console(const json& request)
{
    // News still queued from an earlier console or run carries the old number and is ignored from
    // here on.
    ++generation_;
    // Kept before the terminal is started, since the handlers for its success and its failure take
    // an empty pending_launch_ to mean that nothing is waiting.
    pending_launch_ = request;
    console_ready_ = false;
    state_ = State::kLoaded;
    if (settings_.console == LaunchSettings::Console::kTerminal && !client_runs_terminal_) {
        output("console", "tavo-dap: this editor cannot run the program in its terminal: its output comes here\n");
        // The setting itself is changed, so program_ended later treats the run as one without a
        // terminal.
        settings_.console = LaunchSettings::Console::kInternal;
    }
    if (settings_.console == LaunchSettings::Console::kTerminal) {
        start_terminal(request);
    } else {
        // Captured by value: output of a machine from an earlier generation no longer matches and
        // is dropped, so it does not mix with the new program's text.
        const uint64_t generation = generation_;
        pc_ = std::make_unique<tavorun::Pc>(
            settings_.input,
            [this, generation](std::string_view bytes) {
                if (generation == generation_)
                    queue_output("stdout", bytes_to_utf8(bytes));
            },
            kOutputCap);
        console_ready_ = true;
    }
    // Sent once in a session, so not again at a restart. If the client was configured before,
    // configured_ is still set, and with the internal console maybe_start below begins the program
    // at once.
    if (!initialized_sent_) {
        initialized_sent_ = true;
        send_event("initialized");
    }
    maybe_start();
}

void Session::start_terminal(const json&)
{
    terminal_ = std::make_unique<TerminalLink>();
    std::vector<std::string> command;
    std::string error;
    if (!terminal_->listen(self_, command, error)) {
        // Queued, not handled on the spot, so prepare_console finishes its steps before the launch
        // is failed and torn down.
        post(news(Event::Kind::kTerminalFailed, generation_, error));
        return;
    }
    json arguments = {{"kind", settings_.terminal_kind},
                      {"title", "TAVO: " + bytes_to_utf8(program_->name)},
                      {"cwd", settings_.folder.empty() ? std::filesystem::path(program_->path).parent_path().string()
                                                       : settings_.folder},
                      {"args", command}};
    run_in_terminal_seq_ = -1;
    flush_output();
    // A request of the adapter's own: its number comes from the connection.
    json reverse = {{"type", "request"}, {"command", "runInTerminal"}, {"arguments", arguments}};
    connection_.send(reverse);
    const uint64_t generation = generation_;
    // The waiter keeps a plain pointer to the link. That holds because end_program joins the
    // waiter before it resets terminal_.
    TerminalLink* link = terminal_.get();
    if (terminal_waiter_.joinable())
        terminal_waiter_.join();
    // Waiting for the terminal can take up to 15 seconds. On a thread of its own it leaves the
    // loop free to take configurationDone, the breakpoints or a disconnect meanwhile.
    terminal_waiter_ = std::thread([this, link, generation]() {
        std::string why;
        const bool connected = link->accept(
            kTerminalPatience, [this, generation]() { post(news(Event::Kind::kTerminalGone, generation, "")); }, why);
        post(news(connected ? Event::Kind::kTerminalReady : Event::Kind::kTerminalFailed, generation, why));
    });
}

void Session::on_run_in_terminal_answer(const json& response)
{
    // Only a refusal needs action. A success, or an answer without the field, is passed over,
    // because the proof that the terminal works is its connection, which the waiter reports.
    if (response.value("command", json()) != "runInTerminal" || response.value("success", json(true)) == true)
        return;
    const std::string why = text_field(response, "message");
    post(news(Event::Kind::kTerminalFailed, generation_,
              "the editor could not run the program in its terminal" + (why.empty() ? "" : ": " + why)));
}

void Session::on_terminal_ready(uint64_t generation)
{
    if (generation != generation_ || !terminal_ || pending_launch_.is_null())
        return;
    // The terminal's one descriptor serves as both ends of the console.
    pc_ = std::make_unique<tavorun::Pc>(terminal_->console_fd(), terminal_->console_fd());
    console_ready_ = true;
    maybe_start();
}

void Session::on_configuration_done(const json& request)
{
    configured_ = true;
    // Answered before maybe_start, so this response reaches the client ahead of that to the
    // launch.
    respond(request);
    maybe_start();
}

// The program starts once the launch is configured and its console is there.
void Session::maybe_start()
{
    // Called from each place that may supply the last of these conditions, so they can come in any
    // order. pending_launch_ is cleared below, which keeps a later call from starting the program
    // twice.
    if (pending_launch_.is_null() || !configured_ || !console_ready_)
        return;
    std::string error;
    if (!pc_->load(program_->image, true, error)) {
        fail(pending_launch_, error);
        pending_launch_ = json();
        end_program();
        return;
    }
    // This answers a launch or a restart, whichever request prepare_console kept.
    respond(pending_launch_);
    pending_launch_ = json();
    const uint64_t generation = generation_;
    ending_ = false;
    pause_wanted_ = reconfigure_wanted_ = false;
    // The run takes the machine over and pc_ is empty afterwards: from here on it is reached
    // through run_. The breakpoints are applied after this and before go, so they are in place for
    // the first instruction.
    run_ = std::make_unique<DebugRun>(std::move(pc_),
                                      [this, generation]() { post(news(Event::Kind::kPieceEnded, generation, "")); });
    apply_breakpoints();
    // A launch without debugging runs straight on, even when a stop on entry was asked for.
    if (!settings_.stop_on_entry || settings_.no_debug) {
        go(Plan{});
        return;
    }
    if (!program_->has_source) {
        // Before the first instruction: nothing has run.
        stop_ = tavorun::RunResult{};
        stop_.stop = tavorun::Stop::kStep;
        stop_.stop_offset = tavorun::kLoadOffset;
        stop_.registers = run_->machine().registers();
        state_ = State::kStopped;
        frames_ready_ = false;
        stopped("entry");
        return;
    }
    Plan entry;
    entry.kind = Plan::Kind::kEntry;
    go(entry);
}

void Session::on_restart(const json& request)
{
    // A launch still waiting for its console or configuration can be restarted too; only a session
    // that has neither loaded a program nor begun a launch is refused.
    if (state_ == State::kIdle && pending_launch_.is_null()) {
        fail(request, "there is no program to restart: launch one");
        return;
    }
    const json args = request.value("arguments", json::object());
    // The new launch settings, if the client sends them, are nested one level down, as "arguments"
    // within the request's own "arguments". Without them the last settings are used again.
    if (args.contains("arguments") && args["arguments"].is_object()) {
        LaunchSettings settings;
        std::string error;
        if (!read_launch(args["arguments"], settings, error)) {
            fail(request, error);
            return;
        }
        settings_ = settings;
    }
    // Ended before load replaces program_, so no run is left on the old program. The launch it may
    // have been waiting for is then failed here, since end_program answers it only when the
    // session is over.
    end_program();
    if (!pending_launch_.is_null()) {
        fail(pending_launch_, "restarted");
        pending_launch_ = json();
    }
    // load has answered the request already. The old run is gone by now, so the client is told
    // that nothing is being debugged any more.
    if (!load(request)) {
        send_event("terminated");
        return;
    }
    prepare_console(request);
}

void Session::on_terminate(const json& request)
{
    // Asked before end_program, which changes the state. A program that has already ended sends no
    // second "terminated".
    const bool running = state_ == State::kRunning || state_ == State::kStopped;
    end_program();
    respond(request);
    if (running)
        send_event("terminated");
}

void Session::on_disconnect(const json& request)
{
    end_program();
    respond(request);
    done_ = true;
}

// Ends the program wherever it is, quietly: the run, its terminal, the
// machine. Safe to call at any time, also twice.
void Session::end_program()
{
    // Raised first, so the piece that ends because of the interrupt below reports under an old
    // number and is not taken for a stop of the program.
    ++generation_;
    ending_ = true;
    // A program waiting for a key would not notice the interrupt by itself, hence the Enter typed
    // after it. The wait is limited to 2, so a run that does not yield cannot hold the session
    // here.
    if (run_ && !run_->idle()) {
        run_->interrupt();
        if (terminal_)
            terminal_->type_enter(); // a read from the keyboard returns, and the stop follows
        run_->wait_idle(2);
    }
    // Left out while the run is still busy, since its thread may be using the console.
    if (run_ && terminal_ && run_->idle())
        run_->pc().console().finish(true); // the terminal's own screen back, with the program's last one
    // The order of these steps counts: the link is cancelled before the join, because the waiter
    // may still be sitting in accept, and it is closed only after that thread is gone.
    if (terminal_)
        terminal_->cancel();
    if (terminal_waiter_.joinable())
        terminal_waiter_.join();
    if (terminal_)
        terminal_->close(); // a read still waiting for a key ends too
    // The machine may have been built on the terminal's descriptor, so the run and the machine go
    // before the link.
    run_.reset();
    pc_.reset();
    terminal_.reset();
    // The run's copies of the breakpoints go with it: a new run counts anew.
    for (const auto& [offset, unused] : breakpoints_at_)
        has_breakpoint_[offset] = false;
    breakpoints_at_.clear();
    active_breakpoints_.clear();
    breakpoints_dirty_ = true;
    // Answered here only when the session is over. Other callers, such as on_restart and the
    // handling of a failed terminal, answer the pending request themselves with their own reason.
    if (!pending_launch_.is_null() && done_) {
        fail(pending_launch_, "the session ended");
        pending_launch_ = json();
    }
    // kEnded allows a restart of the loaded program; kIdle, when none was ever loaded, allows a
    // launch.
    state_ = program_ ? State::kEnded : State::kIdle;
    exception_stop_ = false;
    frames_ready_ = false;
}

// The program ended with stop_: its messages, and the exception stop where
// one is asked for.
void Session::program_ended()
{
    flush_output();
    tavorun::Machine& machine = run_->machine();
    std::string messages;
    bool exception = false;
    std::string exception_text;
    tavorun::RuntimeError runtime;
    // Finding the place of the error needs the compiled source and its map, so a program debugged
    // by NAS lines or bytes gets the plain message only.
    const bool located =
        program_->has_source && tavorun::find_runtime_error(stop_, limits_, machine, program_->compiled,
                                                            program_->image, &program_->map, runtime);
    switch (stop_.stop) {
    case tavorun::Stop::kExited: break;
    case tavorun::Stop::kDivideOverflow:
        messages = "Divide overflow\n"; // the words DOS shows
        exception = break_on_divide_;
        exception_text = "Divide overflow: division by zero, or a quotient too large for 32 bits";
        break;
    case tavorun::Stop::kTimeLimit:
        exception = break_on_time_limit_;
        exception_text = stop_.message;
        messages = "tavo-dap: " + stop_.message + "\n";
        break;
    default: messages = "tavo-dap: " + stop_.message + "\n"; break;
    }
    if (located)
        messages += tavorun::shown_runtime_error(runtime, program_->compiled, false);
    // Kept only for a real line, since lines count from 1; otherwise the last line known stays.
    if (located && runtime.place.line > 0)
        last_line_ = runtime.place.line;
    // Kept in a member because an exception stop below puts the telling off: finish_end needs the
    // messages only when the end is told.
    end_messages_ = messages;
    if (settings_.console == LaunchSettings::Console::kTerminal)
        run_->pc().console().finish(true); // the final screen stays in the terminal
    // The run is kept in this stop, so the machine can still be looked at. The exit status and
    // "terminated" are held back, as finish_end is not reached here.
    if (exception && !settings_.no_debug) {
        exception_stop_ = true;
        state_ = State::kStopped;
        frames_ready_ = false;
        instruction_view_ = false;
        stopped("exception", {{"description", exception_text}, {"text", exception_text}});
        return;
    }
    finish_end();
}

// The end told: the messages, the exit status, and the session's end.
void Session::finish_end()
{
    if (!end_messages_.empty()) {
        output("stderr", bytes_to_utf8(end_messages_));
        // The messages go to the terminal as well, after its last screen. Each "\n" becomes "\r\n"
        // so that the next line starts at the left edge even where the terminal does not add the
        // return itself.
        if (terminal_ && run_) {
            const int fd = terminal_->console_fd();
            std::string text;
            for (char c : end_messages_)
                text += c == '\n' ? std::string("\r\n") : std::string(1, c);
            (void)!::write(fd, text.data(), text.size());
        }
    }
    // The program's own return code counts only for a normal exit. The other stops map to fixed
    // statuses, with the time limit and the instruction limit sharing one, and a stop not named
    // here gives kInternal.
    int status = 0;
    switch (stop_.stop) {
    case tavorun::Stop::kExited: status = stop_.return_code; break;
    case tavorun::Stop::kDivideOverflow: status = tavorun::exit_status::kDivideOverflow; break;
    case tavorun::Stop::kNotServiced: status = tavorun::exit_status::kNotServiced; break;
    case tavorun::Stop::kTimeLimit:
    case tavorun::Stop::kInstructionLimit: status = tavorun::exit_status::kLimit; break;
    case tavorun::Stop::kFault: status = tavorun::exit_status::kFault; break;
    case tavorun::Stop::kWaitingForInput: status = tavorun::exit_status::kWaitingForInput; break;
    default: status = tavorun::exit_status::kInternal; break;
    }
    // Torn down first, so by the time the client hears "exited" and then "terminated" the state is
    // kEnded and a restart sent in reply finds no run left.
    end_program();
    send_event("exited", {{"exitCode", status}});
    send_event("terminated");
}

} // namespace tavodap
