#include "program_trace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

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
// Every step carries every variable's value: a program with many variables
// gets fewer steps, so that a record stays within this many values.
constexpr uint64_t kMostValues = 4000000;
// A row longer than this (a stack tens of thousands of calls deep) ends
// the record.
constexpr std::size_t kLongestRow = 4 << 20;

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

// The reading end of a new named pipe at `path`, opened before its writer
// comes (so that the writer's open does not wait); -1 when that failed.
int open_pipe(const std::string& path)
{
    if (mkfifo(path.c_str(), 0600) != 0)
        return -1;
    return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

TraceTableReader::TraceTableReader(const std::vector<std::string>& variables, StepSink sink)
    : variables_(variables), sink_(std::move(sink)), values_(variables.size(), 0), // every cell starts as DD 0
      table_("trace table", kHeader, kLimitLine, kLongestRow, [this](std::string_view row) { return take(row); })
{
    for (std::size_t i = 0; i < variables_.size(); ++i)
        index_.emplace(variables_[i], i);
}

TableLines::Row TraceTableReader::take(std::string_view row)
{
    TraceStep step;
    step.values = values_;
    if (!read_row(row, step))
        return TableLines::Row::kUnreadable;
    if (!sink_(step))
        return TableLines::Row::kNoRoom;
    values_ = std::move(step.values);
    ++steps_;
    return TableLines::Row::kTaken;
}

bool TraceTableReader::read_row(std::string_view line, TraceStep& step) const
{
    const std::vector<std::string_view> fields = split(line, '\t');
    uint64_t number_of_step = 0;
    return fields.size() == 6 && number(fields[0], number_of_step) && number_of_step == steps_ + 1 &&
           number(fields[1], step.line) && read_changes(fields[3], index_, step) && read_stack(fields[4], step) &&
           number(fields[5], step.output);
}

std::vector<std::string> traced_variables(const tavo::Compilation& compilation)
{
    std::vector<std::string> names;
    for (const tavo::Symbol& s : compilation.symbols)
        if (s.kind == tavo::SymbolKind::Variable)
            names.push_back(tavo::shown_name(s));
    return names;
}

uint64_t instruction_limit(const Settings& settings)
{
    return std::max<uint64_t>(1, std::min<uint64_t>(settings.max_trace_steps, kMostValues / kValuesPerInstruction));
}

TracedRun trace_program(const Settings& settings, const std::string& folder, const std::string& source,
                        const tavo::Compilation& compilation, const std::string& input,
                        const std::function<bool()>& abandoned, const StepSink& sink,
                        InstructionTableReader& instructions)
{
    TracedRun traced;
    if (!write_file(folder + "/" + kSourceFile, source)) {
        traced.run.failure = Failure{"cannot write the source in " + folder};
        return traced;
    }
    const std::vector<std::string> variables = traced_variables(compilation);
    const uint64_t limit = std::max<uint64_t>(
        1, std::min<uint64_t>(settings.max_trace_steps, kMostValues / std::max<std::size_t>(1, variables.size())));
    const int table = open_pipe(folder + "/" + kTableFile);
    const int instruction_table = table < 0 ? -1 : open_pipe(folder + "/" + kInstructionsFile);
    if (instruction_table < 0) {
        traced.run.failure = Failure{"cannot make the trace's pipes in " + folder + ": " + std::strerror(errno)};
        if (table >= 0)
            close(table);
        return traced;
    }
    TraceTableReader reader(variables, sink);
    RunRequest how;
    how.program = kSourceFile;
    how.options = {std::string("--trace=") + kTableFile, "--trace-limit=" + std::to_string(limit),
                   "--trace-columns=stack,output", std::string("--trace-instructions=") + kInstructionsFile,
                   "--trace-instruction-limit=" + std::to_string(instruction_limit(settings))};
    how.streams = {ChildStream{table, [&reader](const char* bytes, std::size_t size) { reader.add(bytes, size); }},
                   ChildStream{instruction_table, [&instructions](const char* bytes, std::size_t size) {
                                   instructions.add(bytes, size);
                               }}};
    // tavo-run assembles the program itself, with the server's nasm, in a
    // scratch folder inside this request's folder.
    how.environment = {"PATH=" + folder_of(settings.nasm), "TMPDIR=" + folder};
    // There it writes the NAS text, nasm's listing of it (a few times
    // larger) and the image.
    how.file_bytes = std::max<unsigned long long>(how.file_bytes, 4 * compilation.nas.size() + (1 << 20));
    how.extra_seconds = settings.nasm_seconds;
    traced.run = run_image(settings, folder, input, abandoned, how);
    close(table);
    close(instruction_table);
    if (!traced.run.outcome)
        return traced;
    if (!reader.finish()) {
        traced.run.outcome.reset();
        traced.run.failure = Failure{"tavo-run's trace: " + reader.error()};
        return traced;
    }
    TraceSummary& summary = traced.trace.emplace();
    summary.variables = variables;
    summary.steps = reader.steps();
    summary.limit_reached = reader.limit_reached();
    // A record that ended for its size holds fewer steps than the limit.
    summary.limit = summary.limit_reached && summary.steps < limit ? summary.steps : limit;
    if (!instructions.finish()) {
        traced.run.outcome.reset();
        traced.run.failure = Failure{"tavo-run's record of instructions: " + instructions.error()};
        return traced;
    }
    return traced;
}

} // namespace play
