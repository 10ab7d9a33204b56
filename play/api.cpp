/*
 * Turns HTTP requests into compilations, runs and JSON answers. serve() finds the endpoint for a
 * path, reckons the memory the request may need and passes it to queue(), which submits a job to
 * compiles_ or runs_; the lists of examples and assignments are answered directly. The job calls
 * the endpoint, which fills an HttpResponse, and hands that to the reply. The field readers throw
 * ClientMistake, which the job turns into an error answer. An endpoint whose client has gone
 * returns with the status still 0, and then no answer is sent.
 */
#include "api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <nlohmann/json.hpp>

#include "api_parts.h"
#include "assignment_test.h"
#include "compile_turns.h"
#include "cp437.h"
#include "library/source_text.h"
#include "library/warnings.h"
#include "request_json.h"

namespace play {

// In bytes. The message in name_field spells out 64, so the two must change together.
constexpr size_t kLongestName = 64;
// A request waits at most this long for its turn, then gets 503.
constexpr std::chrono::seconds kLongestWait(60);
// What the work of a request may take, beyond its body: the compiler's
// tokens and texts, the compilations of the messages' presentation and the
// answer's JSON grow with the source (measured: about 70 bytes for each
// byte of a 1 MB source of short lines), a run's with its output (up to 6
// bytes of JSON a byte), a trace's with its steps and instructions (the
// answer is at most 64 MB, the instructions' 8 MB of it held once more
// while they join it).
constexpr uint64_t kWorkPerByte = 72;
// The part that does not depend on the body: a body of 100000 bytes is reckoned at 4194304 + 72 *
// 100000 = 11394304 bytes.
constexpr uint64_t kWorkBase = 4 << 20;
// Multiplied by the largest output the settings allow, since the real length is not known when the
// request is queued.
constexpr uint64_t kOutputCost = 8;
// 80 MiB in all (83886080 bytes), added to a trace whatever its length turns out to be.
constexpr uint64_t kTraceCost = (64 << 20) + (8 << 20) + (8 << 20);
// A Test's: one of tavo-test's reports at a time (at most kTestReport
// bytes), read and parsed, and the shown cases kept from it for the answer.
constexpr uint64_t kTestCost = 4 * kTestReport;
// After a request or an answer this large, freed memory goes back to the
// system.
constexpr uint64_t kLargeRequest = 1 << 20;
// Compared with the finished body of the answer, so a short request with a long answer counts as
// large too.
constexpr uint64_t kLargeAnswer = 4 << 20;

// Writes `body` as compact JSON. The replace handler matters most for error answers: with the
// default one, dump throws on a byte that is not UTF-8, and queue() makes its error answers inside
// catch clauses, where nothing would catch that.
void answer(HttpResponse& res, int status, const json& body)
{
    res.status = status;
    // A parser's message can quote bytes of the request that are not UTF-8.
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), kJsonType);
}

// Gives every error the same shape, an object with the one field "error", so that a client can
// read the reason in one way for all statuses.
void answer_error(HttpResponse& res, int status, const std::string& message)
{
    answer(res, status, json{{"error", message}});
}

static json parse_body(const std::string& text)
{
    std::string error;
    std::optional<json> read = read_json_body(text, error);
    if (!read)
        throw ClientMistake{400, "the request is not valid JSON: " + error};
    json body = std::move(*read);
    // Valid JSON may also be a number or an array, such as [1]; the field readers look fields up
    // by name, which needs an object.
    if (!body.is_object())
        throw ClientMistake{400, "the request must be a JSON object, such as {\"source\": \"PROGRAM p; BEGIN END.\"}"};
    return body;
}

// A text field as bytes (see cp437.h), at most `limit` of them.
static std::string bytes_field(const json& body, const char* field, bool required, size_t limit, const char* option)
{
    auto it = body.find(field);
    // A null counts as a missing field: an error when the field is required, otherwise the empty
    // string.
    if (it == body.end() || it->is_null()) {
        if (required)
            throw ClientMistake{400, std::string("the request has no field '") + field + "' (a string)"};
        return "";
    }
    if (!it->is_string())
        throw ClientMistake{400, std::string("the field '") + field + "' must be a string"};
    Unmappable bad;
    // Converted before the limit is checked, so the limit counts code page 437 bytes and not those
    // of the request: an é is two bytes in UTF-8 and one here.
    std::optional<std::string> bytes = utf8_to_bytes(it->get_ref<const std::string&>(), bad);
    if (!bytes)
        throw ClientMistake{400, "line " + std::to_string(bad.line) + " of '" + field + "' holds '" + bad.character +
                                     "', which is not a character of code page 437 (the DOS character set)"};
    if (bytes->size() > limit)
        throw ClientMistake{413, std::string("'") + field + "' has " + std::to_string(bytes->size()) +
                                     " bytes; this server takes at most " + std::to_string(limit) + " (" + option +
                                     ")"};
    return std::move(*bytes);
}

// Returns the program's name, PROG when the field is missing or null. download_endpoint puts the
// name unescaped into a quoted header value, so a quote, slash or line break must not get through.
static std::string name_field(const json& body)
{
    auto it = body.find("name");
    if (it == body.end() || it->is_null())
        return "PROG";
    // is_string comes first because get_ref throws on a value of another type, which would end as
    // a 500 instead of the 400 below.
    bool good = it->is_string() && !it->get_ref<const std::string&>().empty() &&
                it->get_ref<const std::string&>().size() <= kLongestName;
    // The cast is needed: a byte above 127 may be a negative char, and std::isalnum is undefined
    // for negative values other than EOF.
    if (good)
        for (char c : it->get_ref<const std::string&>())
            good = good && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
    if (!good)
        throw ClientMistake{400, "the field 'name' must be a program name of 1 to 64 letters, digits, _ and -"};
    return it->get<std::string>();
}

// "all_messages": true and "warnings_off": ["for-step", ...], the page's settings.
static tavo::PresentationOptions presentation_fields(const json& body)
{
    tavo::PresentationOptions options;
    // As in the other fields, null means not given and leaves the default of PresentationOptions;
    // a value such as 1 or "true" is refused rather than converted.
    if (auto all = body.find("all_messages"); all != body.end() && !all->is_null()) {
        if (!all->is_boolean())
            throw ClientMistake{400, "the field 'all_messages' must be true or false"};
        options.all_messages = all->get<bool>();
    }
    auto off = body.find("warnings_off");
    if (off == body.end() || off->is_null())
        return options;
    // The known names, joined with commas, are gathered before the checks because both error
    // messages below quote them.
    std::string names;
    for (const tavo::WarningKind& kind : tavo::warning_kinds())
        names += std::string(names.empty() ? "" : ", ") + kind.name;
    if (!off->is_array())
        throw ClientMistake{400, "the field 'warnings_off' must be an array of warning names (" + names + ")"};
    // One unknown name refuses the whole request, so a misspelt name is reported rather than
    // silently leaving its warning on.
    for (const json& name : *off) {
        if (!name.is_string() || tavo::warning_named(name.get_ref<const std::string&>()) == nullptr)
            throw ClientMistake{400, "'warnings_off' holds " +
                                         name.dump(-1, ' ', false, json::error_handler_t::replace) +
                                         ", which is no warning's name (" + names + ")"};
        options.warnings_off.insert(name.get<std::string>());
    }
    return options;
}

// Reads the fields the endpoints share and throws ClientMistake at the first bad one. Without
// `with_input` a field "input" is neither read nor checked. The parsed body stays in the request,
// so that an endpoint can read fields of its own, as download_endpoint does with "file".
SourceRequest read_request(const HttpRequest& req, const Settings& settings, bool with_input)
{
    SourceRequest request;
    request.body = parse_body(req.body);
    request.source = bytes_field(request.body, "source", true, settings.max_source, "--max-source");
    if (with_input)
        request.input = bytes_field(request.body, "input", false, settings.max_input, "--max-input");
    request.name = name_field(request.body);
    request.presentation = presentation_fields(request.body);
    return request;
}

static const char* kind_name(tavo::DiagnosticKind kind)
{
    return kind == tavo::DiagnosticKind::Fatal ? "fatal" : "error";
}

// The compiler, taken smallest source first (see compile_turns.h).
static CompileTurns& compiler_turns()
{
    // One for the whole process, made at the first call. Jobs of both queues compile through it,
    // so it orders the compilations of runs and downloads together with the plain ones.
    static CompileTurns turns;
    return turns;
}

tavo::Compilation compile(const SourceRequest& request)
{
    // LF-only sources (from other clients than the page) read as CR LF.
    tavo::Options options;
    options.convert_lone_lf = true;
    // Held until the function returns, also by an exception, so the compilation below happens
    // entirely within the turn.
    CompileTurns::Turn turn(compiler_turns(), request.source.size());
    return tavo::compile(request.source, request.name, options);
}

// Adds the four position fields to an object. Edits and messages both go through here, so the page
// finds a range under the same names in either.
static json position_fields(json object, tavo::Position start, tavo::Position end)
{
    object["line"] = start.line;
    object["column"] = start.column;
    object["end_line"] = end.line;
    object["end_column"] = end.column;
    return object;
}

static json fix_json(const tavo::Fix& fix, const std::string& source)
{
    json edits = json::array();
    if (fix.line_ends_to_crlf) {
        // The whole text, with CR LF line ends.
        const tavo::SourceText text(source);
        edits.push_back(position_fields({{"text", bytes_to_utf8(tavo::with_crlf_line_ends(source))}}, {1, 1},
                                        text.position(source.size())));
    }
    for (const tavo::Edit& e : fix.edits)
        edits.push_back(position_fields({{"text", bytes_to_utf8(e.text)}}, e.start, e.end));
    return {{"title", fix.title}, {"preferred", fix.preferred}, {"edits", std::move(edits)}};
}

static json messages_json(const tavo::Compilation& c, const SourceRequest& request)
{
    json messages = json::array();
    // Without written files there is nothing to present: the list stays empty, and the answer's
    // "diagnostics" still tell what the compiler found.
    if (!c.files_written)
        return messages;
    for (const tavo::Message& m : tavo::present(request.source, request.name, c, request.presentation).messages) {
        json fixes = json::array();
        for (const tavo::Fix& fix : m.fixes)
            fixes.push_back(fix_json(fix, request.source));
        std::string text = m.text;
        // The name is joined to the text: "unknown" with the name X becomes "unknown: 'X'".
        if (!m.name.empty())
            text += ": '" + m.name + "'";
        // The field "name" carries m.warning and not m.name, which is already part of the message
        // text.
        messages.push_back(position_fields({{"severity", m.severity == tavo::Severity::Warning ? "warning" : "error"},
                                            {"code", m.code},
                                            {"message", bytes_to_utf8(text)},
                                            {"note", bytes_to_utf8(m.note)},
                                            {"folded", m.folded},
                                            {"fixes", std::move(fixes)},
                                            {"anchor", m.anchor},
                                            {"name", m.warning}},
                                           m.start, m.end));
    }
    return messages;
}

json compilation_json(const tavo::Compilation& c, const SourceRequest& request)
{
    json diagnostics = json::array();
    for (const tavo::Diagnostic& d : c.diagnostics)
        diagnostics.push_back({{"kind", kind_name(d.kind)},
                               {"number", d.number},
                               {"code", d.code()},
                               {"line", d.line},
                               {"column", d.column},
                               {"message", bytes_to_utf8(d.message)},
                               {"token", bytes_to_utf8(d.token)},
                               {"hint", bytes_to_utf8(d.hint)}});
    // Only the lines that belong to a source line: the rest belong to none.
    json map = json::array();
    // The index counts from 0 and the lines from 1: line_map[4] == 2 gives nas_line 5 and
    // source_line 2.
    for (size_t i = 0; i < c.line_map.size(); ++i)
        if (c.line_map[i] != tavo::NO_SOURCE_LINE)
            map.push_back({{"nas_line", i + 1}, {"source_line", c.line_map[i]}});
    return {{"status", c.status},
            {"aborted", c.aborted},
            {"line_ends_converted", c.line_ends_converted},
            {"console", bytes_to_utf8(c.console)},
            {"err", bytes_to_utf8(c.err)},
            {"nas", bytes_to_utf8(c.nas)},
            {"diagnostics", std::move(diagnostics)},
            {"messages", messages_json(c, request)},
            {"map", std::move(map)}};
}

// Makes the "run" part of an answer. The program's output, screen and message are bytes and become
// UTF-8 here, since JSON cannot hold them as they are.
json run_json(const RunOutcome& run)
{
    json screen = json::array();
    for (const std::string& line : run.screen)
        screen.push_back(bytes_to_utf8(line));
    return {{"output", bytes_to_utf8(run.output)},
            {"output_truncated", run.output_truncated},
            {"screen", std::move(screen)},
            {"exit_status", run.exit_status},
            {"reason", reason_name(run.reason)},
            {"message", bytes_to_utf8(run.message)},
            {"cursor", {{"row", run.cursor_row}, {"column", run.cursor_column}}}};
}

static std::string upper(std::string text)
{
    // The lambda takes an unsigned char because std::toupper, too, is undefined for most negative
    // values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Answers with a 503 that says when to try again.
static void answer_busy(HttpResponse& res, long seconds, const std::string& message)
{
    res.set_header("Retry-After", std::to_string(seconds));
    answer_error(res, 503, message);
}

// Both queues draw on the same `memory` and have the same longest wait, so heavy runs can take
// memory that compilations need. How many jobs work and wait is set for each queue on its own.
Api::Api(const Settings& settings, std::string work_root, std::string examples, const Assignments& assignments,
         MemoryBudget& memory)
    : settings_(settings), work_root_(std::move(work_root)), examples_(std::move(examples)), assignments_(assignments),
      run_rate_(settings.runs_per_second),
      compiles_(settings.max_compiles, settings.compile_queue, memory, kLongestWait, 1),
      runs_(settings.max_runs, settings.queue, memory, kLongestWait)
{
}

void Api::stop()
{
    compiles_.stop();
    runs_.stop();
}

// Gives the workplace its folder. On false the 500 is already in `res`, and the caller must return
// without changing it.
bool Api::enter(Workplace& place, HttpResponse& res)
{
    place.folder.emplace(work_root_);
    if (place.folder->empty()) {
        answer_error(res, 500, "cannot make a work folder in " + work_root_);
        return false;
    }
    return true;
}

bool Api::start_program(const HttpRequest& req, HttpResponse& res, ProgramRequest& program)
{
    program.request = read_request(req, settings_, true);
    return build_program(req, res, program);
}

bool Api::build_program(const HttpRequest& req, HttpResponse& res, ProgramRequest& program)
{
    program.compilation = compile(program.request);
    program.body = compilation_json(program.compilation, program.request);
    // A program with errors is a normal answer, status 200 with the diagnostics and without a
    // "run" field, not a failure of the request.
    if (program.compilation.status != 0) {
        answer(res, 200, program.body);
        return false;
    }
    // Made only after a successful compilation, so a program with errors takes no work folder.
    program.place.emplace(req, runs_);
    return enter(*program.place, res);
}

void Api::compile_endpoint(const HttpRequest& req, HttpResponse& res)
{
    SourceRequest request = read_request(req, settings_, false);
    answer(res, 200, compilation_json(compile(request), request));
}

void Api::run_endpoint(const HttpRequest& req, HttpResponse& res)
{
    ProgramRequest program;
    if (!start_program(req, res, program))
        return;
    Workplace& place = *program.place;
    Assembly assembly = assemble(settings_, place.folder->path(), program.compilation.nas, place.gone);
    // The client has gone: the status is still the 0 that queue() set, so returning here sends
    // nothing.
    if (assembly.abandoned)
        return;
    // The compiler accepted the program, so a failure to assemble its output is reported as the
    // server's and not as the client's mistake.
    if (assembly.failure) {
        answer_error(res, 500, assembly.failure->message);
        return;
    }
    Run run = run_image(settings_, place.folder->path(), program.request.input, place.gone);
    if (run.failure) {
        answer_error(res, 500, run.failure->message);
        return;
    }
    if (run.abandoned)
        return;
    // The outcome is read only here, after a failure and an abandoned run have both returned. It
    // joins the compilation's fields in the same object.
    program.body["run"] = run_json(*run.outcome);
    answer(res, 200, program.body);
}

void Api::download_endpoint(const HttpRequest& req, HttpResponse& res)
{
    SourceRequest request = read_request(req, settings_, false);
    auto file = request.body.find("file");
    // Upper case makes "com" and "COM" the same. A missing field or one that is not a string
    // becomes "" and is refused below with the other unknown kinds.
    std::string kind = file != request.body.end() && file->is_string() ? upper(file->get<std::string>()) : "";
    if (kind != "TVS" && kind != "NAS" && kind != "COM")
        throw ClientMistake{400, "the field 'file' must be \"TVS\", \"NAS\" or \"COM\""};
    // The converted code page 437 bytes, not the UTF-8 text of the request; for TVS they are the
    // whole answer.
    std::string bytes = request.source;
    if (kind != "TVS") {
        tavo::Compilation compilation = compile(request);
        bytes = compilation.nas;
        // Checked for COM alone: the NAS text is handed out even when the compilation reported
        // errors.
        if (kind == "COM" && compilation.status != 0)
            throw ClientMistake{422, "the program has errors, so there is no .COM file: "
                                     "compile it to see them"};
    }
    // Only this kind needs a work folder and the assembler, although all three kinds wait in
    // runs_.
    if (kind == "COM") {
        Workplace place(req, runs_);
        if (!enter(place, res))
            return;
        Assembly assembly = assemble(settings_, place.folder->path(), bytes, place.gone);
        if (assembly.abandoned)
            return;
        if (assembly.failure) {
            answer_error(res, 500, assembly.failure->message);
            return;
        }
        bytes = std::move(assembly.image);
    }
    // The name was checked by name_field and the kind is one of three, so the quoted value needs
    // no escaping: PROG and COM give PROG.COM.
    res.set_header("Content-Disposition", "attachment; filename=\"" + request.name + "." + kind + "\"");
    res.status = 200;
    res.set_content(bytes, "application/octet-stream");
}

void Api::queue(WorkQueue& queue, Endpoint endpoint, uint64_t memory, HttpRequest request, Reply reply)
{
    // Shared because job.gone and job.run both use the request, after this function has returned.
    auto shared = std::make_shared<HttpRequest>(std::move(request));
    WorkQueue::Job job;
    job.address = shared->remote_address;
    job.size = shared->body.size();
    job.memory = memory;
    // Only jobs of runs_ can be asked whether their client has gone; a compilation gets no such
    // test.
    if (&queue == &runs_)
        job.gone = [shared] { return shared->watch.gone(); };
    job.run = [this, endpoint, shared, reply](Reservation work) {
        HttpResponse res;
        // An endpoint that leaves the status at 0 makes no answer: its
        // client has gone.
        res.status = 0;
        try {
            (this->*endpoint)(*shared, res);
            res.send = res.status != 0;
        } catch (const ClientMistake& mistake) {
            // Starts afresh in each handler, so that headers or a body the endpoint had already
            // set do not end up in the error answer.
            res = HttpResponse();
            answer_error(res, mistake.status, mistake.message);
        } catch (const std::bad_alloc&) {
            // This clause must stand before the one for std::exception, the base of
            // std::bad_alloc, or a passing shortage would be answered with 500 instead of 503.
            res = HttpResponse();
            answer_busy(res, 1, "the server has no memory for this request now: try again shortly");
        } catch (const std::exception& e) {
            // The cause goes to the server's standard error; the client gets only the general text
            // below.
            std::fprintf(stderr, "tavo-play: %s %s failed: %s\n", shared->method.c_str(), shared->target.c_str(),
                         e.what());
            res = HttpResponse();
            answer_error(res, 500, "the server failed on this request");
        }
        // What the work of a large request or answer built (their JSON above
        // all) is freed by now; the allocator would keep it.
        if (shared->body.size() > kLargeRequest || res.body.size() > kLargeAnswer)
            return_free_memory();
        // The reservation moves into the response, so the memory stays accounted for while the
        // answer exists and not just until the job ends.
        res.memory = std::move(work);
        reply(std::move(res));
    };
    job.refuse = [reply](WorkQueue::Refusal why) {
        HttpResponse res;
        // Only a wait that was too long gets a 503. For other refusals send is false, but the
        // reply is still called, so that its owner learns that the request is over.
        if (why == WorkQueue::Refusal::Busy)
            answer_busy(res, 5, "the server is too busy: this request waited too long for its turn");
        else
            res.send = false;
        reply(std::move(res));
    };
    const uint64_t body = shared->body.size();
    switch (queue.submit(std::move(job))) {
    // From here on job.run or job.refuse makes the reply; another one here would answer the
    // request twice.
    case WorkQueue::Submitted::Queued: return;
    case WorkQueue::Submitted::TooLarge: {
        // A 413 without Retry-After: the request needs more than the server may use at all, so
        // waiting would not help.
        HttpResponse res;
        answer_error(res, 413,
                     "the request (" + std::to_string(body) +
                         " bytes) needs more memory than this server may use (--max-memory)");
        return reply(std::move(res));
    }
    case WorkQueue::Submitted::Full: break;
    }
    HttpResponse res;
    if (&queue == &runs_) {
        // The time limit rounded up to whole seconds, and at least 1: 2.3 gives 3, and 0 gives 1.
        long wait = std::max(1L, std::lround(std::ceil(settings_.time_limit)));
        answer_busy(res, wait,
                    "the server runs as many programs as it may and " + std::to_string(settings_.queue) +
                        " more are waiting (--max-runs, --queue): try again in " + std::to_string(wait) + " s");
    } else {
        answer_busy(res, 1,
                    "the server compiles as many programs as it may and " + std::to_string(settings_.compile_queue) +
                        " more are waiting (--max-compiles, --compile-queue): try again in 1 s");
    }
    // Still usable although the job was moved away, because its two lambdas hold copies of
    // `reply`.
    reply(std::move(res));
}

void Api::serve(const std::string& path, HttpRequest request, Reply reply)
{
    // One row for each path that takes POST; `runs` chooses the queue, runs_ when true and
    // compiles_ when false.
    struct Route {
        const char* path;
        Endpoint endpoint;
        bool runs; // children, or a compilation
    };
    static constexpr Route kRoutes[] = {
        {"/api/compile", &Api::compile_endpoint, false},  // api.cpp
        {"/api/run", &Api::run_endpoint, true},           // api.cpp
        {"/api/download", &Api::download_endpoint, true}, // api.cpp
        {"/api/trace", &Api::trace_endpoint, true},       // trace_api.cpp
        {"/api/test", &Api::test_endpoint, true},         // assignment_api.cpp
    };
    HttpResponse res;
    if (path == "/api/examples" || path == "/api/assignments") {
        // HEAD is accepted along with GET: it gets the same content set, and res.head marks the
        // answer.
        if (request.method != "GET" && request.method != "HEAD") {
            res.set_header("Allow", "GET, HEAD");
            answer_error(res, 405, path + " is read with GET");
        } else {
            res.set_content(path == "/api/examples" ? examples_ : assignments_.listing(), kJsonType);
            res.head = request.method == "HEAD";
        }
        return reply(std::move(res));
    }
    for (const Route& route : kRoutes) {
        if (path != route.path)
            continue;
        if (request.method != "POST") {
            // HTTP requires a 405 to name the methods that are allowed.
            res.set_header("Allow", "POST");
            answer_error(res, 405, path + " takes POST with a JSON body");
            return reply(std::move(res));
        }
        const uint64_t body = request.body.size();
        uint64_t memory = kWorkBase + kWorkPerByte * body;
        // Not the same as route.runs: a download may assemble a program but does not run it, so it
        // uses runs_ without counting against the run rate.
        const bool runs_program = route.endpoint == &Api::run_endpoint || route.endpoint == &Api::trace_endpoint ||
                                  route.endpoint == &Api::test_endpoint;
        if (runs_program) {
            // Asked before queueing, so a request over the rate takes neither a place in the queue
            // nor memory from the budget.
            if (!run_rate_.allow(request.remote_address)) {
                res.set_header("Retry-After", "1");
                answer_error(res, 429,
                             "more than " + std::to_string(static_cast<long>(settings_.runs_per_second)) +
                                 " runs a second come from this address (--runs-per-second): try again in 1 s");
                return reply(std::move(res));
            }
        }
        // With a max_output of 1000000 this adds 8000000 bytes; a trace then gets kTraceCost on
        // top.
        if (route.endpoint == &Api::run_endpoint || route.endpoint == &Api::trace_endpoint)
            memory += kOutputCost * settings_.max_output;
        if (route.endpoint == &Api::trace_endpoint)
            memory += kTraceCost;
        // A Test's output stays in tavo-test: only its report comes back.
        if (route.endpoint == &Api::test_endpoint)
            memory += kTestCost;
        // The request is moved away here, so its size and address had to be read above.
        return queue(route.runs ? runs_ : compiles_, route.endpoint, memory, std::move(request), std::move(reply));
    }
    // Reached when no row matched, whatever the method.
    answer_error(res, 404, "there is nothing at " + path);
    reply(std::move(res));
}

} // namespace play
