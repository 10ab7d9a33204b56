// Running the program: continue, the steps by line and by instruction,
// pause, and what decides at a stop offset whether the program stops.
#include "session.h"

#include "machine/image.h"

namespace tavodap {

namespace {

constexpr uint8_t kCallNear = 0xE8; // CALL rel16, the only call the compiler writes

bool is_return(uint8_t opcode)
{
    return opcode == 0xC3 || opcode == 0xC2 || opcode == 0xCB || opcode == 0xCA || opcode == 0xCF;
}

void add_offset(std::vector<uint16_t>& offsets, uint16_t offset)
{
    const auto at = std::lower_bound(offsets.begin(), offsets.end(), offset);
    if (at == offsets.end() || *at != offset)
        offsets.insert(at, offset);
}

} // namespace

bool Session::stopped_or_fail(const json& request)
{
    if (state_ == State::kStopped)
        return true;
    fail(request, state_ == State::kRunning ? "the program is running: pause it first" : "the program is not running");
    return false;
}

void Session::on_continue(const json& request)
{
    if (!stopped_or_fail(request))
        return;
    respond(request, {{"allThreadsContinued", true}});
    if (exception_stop_) {
        finish_end();
        return;
    }
    go(Plan{});
}

void Session::on_step(const json& request, Plan::Step step)
{
    if (!stopped_or_fail(request))
        return;
    const json args = request.value("arguments", json::object());
    const bool by_instruction = args.value("granularity", json("statement")) == "instruction";
    respond(request);
    if (exception_stop_) {
        finish_end();
        return;
    }
    go(by_instruction || !program_->has_source ? instruction_step(step) : line_step(step));
}

void Session::on_pause(const json& request)
{
    if (state_ != State::kRunning) {
        respond(request); // stopped already (or not started): nothing to do
        return;
    }
    if (settings_.no_debug) {
        fail(request, "a run without debugging cannot pause");
        return;
    }
    respond(request);
    pause_wanted_ = true; // at the next pause point
    if (!program_->has_source)
        run_->interrupt(); // none known: the stop gate stops it exactly
}

Session::Plan Session::line_step(Plan::Step step)
{
    Plan plan;
    plan.kind = Plan::Kind::kLine;
    plan.step = step;
    const uint16_t ip = stop_.stop_offset;
    plan.from_line = places_->in_source_code(ip) ? places_->line_at(ip) : last_line_;
    plan.base_sp = line_stack_pointer(active_calls(*program_, *places_, run_->machine()).size());
    return plan;
}

Session::Plan Session::instruction_step(Plan::Step step)
{
    tavorun::Machine& machine = run_->machine();
    const uint16_t ip = static_cast<uint16_t>(machine.registers().eip);
    const uint16_t sp = static_cast<uint16_t>(machine.registers().esp);
    Plan plan;
    plan.kind = Plan::Kind::kInstruction;
    plan.step = step;
    plan.target = ip;
    uint8_t opcode = 0;
    machine.read_memory(ip, &opcode, 1);
    if (step == Plan::Step::kNext && opcode == kCallNear) {
        plan.kind = Plan::Kind::kOverCall; // the call runs whole, to the instruction after it
        plan.target = static_cast<uint16_t>(ip + 3);
        plan.base_sp = sp;
    } else if (step == Plan::Step::kOut) {
        if (program_->has_source && places_->in_source_code(ip))
            return line_step(step);
        plan.kind = program_->has_source ? Plan::Kind::kOutOfRoutine : Plan::Kind::kOutByReturn;
        plan.base_sp = sp;
    }
    return plan;
}

void Session::go(const Plan& plan)
{
    plan_ = plan;
    cause_ = Cause{};
    frames_ready_ = false;
    if (breakpoints_dirty_)
        apply_breakpoints();
    tavorun::RunUntil until;
    switch (plan.kind) {
    case Plan::Kind::kContinue: until.offsets = continue_offsets_; break;
    case Plan::Kind::kEntry: until.offsets = entry_offsets_; break;
    case Plan::Kind::kLine: until.offsets = step_offsets_; break;
    case Plan::Kind::kOverCall:
        until.offsets = continue_offsets_;
        add_offset(until.offsets, plan.target);
        break;
    case Plan::Kind::kInstruction: until.step = [](uint16_t) { return true; }; break;
    case Plan::Kind::kOutOfRoutine:
        until.offsets = continue_offsets_;
        until.step = [this](uint16_t offset) { return places_->in_source_code(offset); };
        break;
    case Plan::Kind::kOutByReturn:
        until.offsets = continue_offsets_;
        until.step = [this, previous = plan.target](uint16_t offset) mutable {
            uint8_t opcode = 0;
            run_->machine().read_memory(previous, &opcode, 1);
            previous = offset;
            return is_return(opcode) && stack_pointer() > plan_.base_sp;
        };
        break;
    }
    if (settings_.no_debug)
        until.offsets.clear();
    else
        until.at_offset = [this](uint16_t offset) { return decide(offset); };
    // Without a source there are no pause points: the stop gate pauses.
    until.pausable = !program_->has_source && !settings_.no_debug;
    state_ = State::kRunning;
    run_->run(limits_, std::move(until));
}

uint16_t Session::stack_pointer() const
{
    uint32_t sp = 0;
    uc_reg_read(run_->machine().engine(), UC_X86_REG_SP, &sp);
    return static_cast<uint16_t>(sp);
}

// On the run's thread, at one of the piece's offsets: true stops there.
bool Session::decide(uint16_t offset)
{
    if (ending_)
        return true;
    if (pause_wanted_) {
        cause_.kind = Cause::Kind::kPause;
        return true;
    }
    if (reconfigure_wanted_) {
        cause_.kind = Cause::Kind::kReconfigure;
        return true;
    }
    if (breakpoints_stop(offset))
        return true;
    switch (plan_.kind) {
    case Plan::Kind::kEntry:
        if (!places_->is_entry(offset))
            return false;
        cause_.kind = Cause::Kind::kEntry;
        return true;
    case Plan::Kind::kOverCall:
        if (offset != plan_.target || stack_pointer() < plan_.base_sp)
            return false;
        cause_.kind = Cause::Kind::kStep;
        return true;
    case Plan::Kind::kLine: break;
    default: return false;
    }
    // A line step: a new line (or the same line from its top) in the frame
    // it started in, or a deeper one for stepIn, or the return into the
    // caller.
    const uint16_t sp = stack_pointer();
    const bool entry = places_->is_entry(offset);
    const bool returned = places_->is_return_site(offset) && sp > plan_.base_sp;
    const bool new_line = places_->line_at(offset) != plan_.from_line || places_->is_top_entry(offset);
    bool stop = false;
    switch (plan_.step) {
    case Plan::Step::kNext: stop = returned || (entry && sp >= plan_.base_sp && new_line); break;
    case Plan::Step::kIn: stop = returned || (entry && (sp < plan_.base_sp || new_line)); break;
    case Plan::Step::kOut: stop = (entry || returned) && sp > plan_.base_sp; break;
    }
    if (stop)
        cause_.kind = Cause::Kind::kStep;
    return stop;
}

void Session::on_piece_ended(uint64_t generation)
{
    if (generation != generation_ || !run_)
        return;
    stop_ = run_->result();
    if (tavorun::ends_program(stop_.stop)) {
        program_ended();
        return;
    }
    // A stop by the gate (a program without source) is a pause, or the
    // breakpoints' change that asked for it.
    const bool gate_stop = stop_.stop == tavorun::Stop::kPaused;
    bool paused = gate_stop || cause_.kind == Cause::Kind::kPause;
    if (cause_.kind == Cause::Kind::kReconfigure || (gate_stop && !pause_wanted_)) {
        // The breakpoints changed while it ran. A piece never decides at the
        // instruction it starts at, so the new ones decide here first:
        // resumed blindly, it would run past a breakpoint on this very
        // instruction.
        apply_breakpoints();
        cause_ = Cause{};
        if (ending_ || !decide(stop_.stop_offset)) {
            go(plan_); // on with the same step
            return;
        }
        paused = cause_.kind == Cause::Kind::kPause;
    }
    pause_wanted_ = false;
    state_ = State::kStopped;
    frames_ready_ = false;
    instruction_view_ = !paused && plan_.kind != Plan::Kind::kContinue && plan_.kind != Plan::Kind::kEntry &&
                        plan_.kind != Plan::Kind::kLine;
    if (places_->in_source_code(stop_.stop_offset))
        last_line_ = places_->line_at(stop_.stop_offset);
    if (paused) {
        stopped("pause");
    } else if (cause_.kind == Cause::Kind::kBreakpoint || cause_.kind == Cause::Kind::kConditionFailed) {
        std::string reason = "breakpoint";
        for (const Breakpoint& bp : active_breakpoints_)
            if (!cause_.breakpoints.empty() && bp.id == cause_.breakpoints.front())
                reason = bp.kind == Breakpoint::Kind::kFunction      ? "function breakpoint"
                         : bp.kind == Breakpoint::Kind::kInstruction ? "instruction breakpoint"
                                                                     : "breakpoint";
        json extra = {{"hitBreakpointIds", cause_.breakpoints}};
        if (!cause_.text.empty()) {
            extra["description"] = cause_.text;
            extra["text"] = cause_.text;
        }
        stopped(reason, extra);
    } else {
        stopped(cause_.kind == Cause::Kind::kEntry ? "entry" : "step");
    }
}

void Session::stopped(const std::string& reason, json extra)
{
    json body = {{"reason", reason}, {"threadId", 1}, {"allThreadsStopped", true}};
    for (auto& [key, value] : extra.items())
        body[key] = value;
    send_event("stopped", body);
}

} // namespace tavodap
