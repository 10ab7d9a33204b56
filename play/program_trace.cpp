#include "program_trace.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

#include "library/program_map.h"
#include "work_folder.h"

namespace play {

namespace {

constexpr const char* kSourceFile = "PROG.TVS";
constexpr const char* kTableFile = "trace.tsv";
constexpr const char* kInstructionsFile = "instructions.tsv";
// An instruction carries every register and up to 8 words of the stack.
constexpr uint64_t kValuesPerInstruction = 18;
constexpr const char* kHeader = "step\tline\tsource\tchanges\tstack\toutput";
constexpr const char* kLimitLine = "# trace limit of ";
// The table of a run can be large (a row per step, each with its source
// line and changes): tavo-run may write this much of it.
constexpr unsigned long long kLargestTable = 64ULL << 20;
// Every step carries every variable's value: a program with many variables
// gets fewer steps, so that an answer stays within this many values.
constexpr uint64_t kMostValues = 4000000;

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

template <typename T> bool number(std::string_view text, T& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "i=2 p.k=-7": the changes of one row, into `step`.
bool read_changes(std::string_view text, const std::map<std::string_view, std::size_t>& index, TraceStep& step)
{
    if (text.empty())
        return true;
    for (std::string_view change : split(text, ' ')) {
        const std::size_t equals = change.rfind('=');
        if (equals == std::string_view::npos)
            return false;
        const auto variable = index.find(change.substr(0, equals));
        int32_t value = 0;
        if (variable == index.end() || !number(change.substr(equals + 1), value))
            return false;
        step.changed.push_back(variable->second);
        step.values[variable->second] = value;
    }
    return true;
}

// "p@10 q@14": the calls active as the step began.
bool read_stack(std::string_view text, TraceStep& step)
{
    if (text.empty())
        return true;
    for (std::string_view call : split(text, ' ')) {
        const std::size_t at = call.rfind('@');
        Frame frame;
        if (at == std::string_view::npos || at == 0 || !number(call.substr(at + 1), frame.line))
            return false;
        frame.procedure = std::string(call.substr(0, at));
        step.stack.push_back(std::move(frame));
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::vector<std::string> variables_of(const tavo::Compilation& compilation)
{
    std::vector<std::string> names;
    for (const tavo::Symbol& s : compilation.symbols)
        if (s.kind == tavo::SymbolKind::Variable)
            names.push_back(tavo::shown_name(s));
    return names;
}

} // namespace

std::optional<Trace> read_trace_table(const std::string& table, const std::vector<std::string>& variables,
                                      std::string& error)
{
    Trace trace;
    trace.variables = variables;
    std::map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < trace.variables.size(); ++i)
        index.emplace(trace.variables[i], i);
    std::vector<std::string_view> lines = split(table, '\n');
    if (lines.empty() || lines[0] != kHeader) {
        error = "the trace table has no header";
        return std::nullopt;
    }
    std::vector<int32_t> values(variables.size(), 0); // every cell starts as DD 0
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        if (line.substr(0, std::string_view(kLimitLine).size()) == kLimitLine) {
            trace.limit_reached = true;
            continue;
        }
        if (line[0] == '#') // the place of a runtime error, which the run's messages tell as well
            continue;
        const std::vector<std::string_view> fields = split(line, '\t');
        TraceStep step;
        step.values = values;
        uint64_t number_of_step = 0;
        if (fields.size() != 6 || !number(fields[0], number_of_step) || number_of_step != trace.steps.size() + 1 ||
            !number(fields[1], step.line) || !read_changes(fields[3], index, step) || !read_stack(fields[4], step) ||
            !number(fields[5], step.output)) {
            error = "line " + std::to_string(i + 1) + " of the trace table cannot be read";
            return std::nullopt;
        }
        values = step.values;
        trace.steps.push_back(std::move(step));
    }
    return trace;
}

TracedRun trace_program(const Settings& settings, const std::string& folder, const std::string& source,
                        const tavo::Compilation& compilation, const std::string& input,
                        const std::function<bool()>& abandoned)
{
    TracedRun traced;
    if (!write_file(folder + "/" + kSourceFile, source)) {
        traced.run.failure = Failure{"cannot write the source in " + folder};
        return traced;
    }
    const std::vector<std::string> variables = variables_of(compilation);
    const uint64_t limit = std::max<uint64_t>(
        1, std::min<uint64_t>(settings.max_trace_steps, kMostValues / std::max<std::size_t>(1, variables.size())));
    const uint64_t instruction_limit =
        std::max<uint64_t>(1, std::min<uint64_t>(settings.max_trace_steps, kMostValues / kValuesPerInstruction));
    RunRequest how;
    how.program = kSourceFile;
    how.options = {std::string("--trace=") + kTableFile, "--trace-limit=" + std::to_string(limit),
                   "--trace-columns=stack,output", std::string("--trace-instructions=") + kInstructionsFile,
                   "--trace-instruction-limit=" + std::to_string(instruction_limit)};
    // tavo-run assembles the program itself, with the server's nasm, in a
    // scratch folder inside this request's folder.
    how.environment = {"PATH=" + folder_of(settings.nasm), "TMPDIR=" + folder};
    how.file_bytes = kLargestTable;
    how.extra_seconds = settings.nasm_seconds;
    traced.run = run_image(settings, folder, input, abandoned, how);
    if (!traced.run.outcome)
        return traced;
    std::string error;
    traced.trace =
        read_trace_table(read_file(folder + "/" + kTableFile, kLargestTable), variables_of(compilation), error);
    if (!traced.trace) {
        traced.run.outcome.reset();
        traced.run.failure = Failure{"tavo-run's trace: " + error};
        return traced;
    }
    traced.trace->limit = limit;
    traced.machine =
        read_instruction_table(read_file(folder + "/" + kInstructionsFile, kLargestTable), variables, error);
    if (!traced.machine) {
        traced.run.outcome.reset();
        traced.run.failure = Failure{"tavo-run's record of instructions: " + error};
        return traced;
    }
    traced.machine->limit = instruction_limit;
    return traced;
}

} // namespace play
