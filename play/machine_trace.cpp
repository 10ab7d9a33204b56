#include "machine_trace.h"

#include <charconv>
#include <map>
#include <string_view>

namespace play {

namespace {

constexpr const char* kHeader =
    "row\tstep\tline\tnas\tip\teax\tebx\tecx\tedx\tesi\tedi\tebp\tesp\tflags\tstack\tchanges";
constexpr const char* kLimitLine = "# instruction limit of ";
const char* const kRegisterNames[] = {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP", "IP", "FLAGS"};

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

template <typename T> bool number(std::string_view text, T& value, int base = 10)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool read_row(const std::vector<std::string_view>& fields, const std::map<std::string_view, std::size_t>& index,
              Instruction& row)
{
    if (fields.size() != 16 || !number(fields[1], row.step) || !number(fields[2], row.line) ||
        !number(fields[3], row.nas))
        return false;
    // The columns are EAX ... ESP, then FLAGS; IP stands before them.
    row.registers.assign(10, 0);
    for (std::size_t i = 0; i < 8; ++i)
        if (!number(fields[5 + i], row.registers[i], 16))
            return false;
    if (!number(fields[4], row.registers[8], 16) || !number(fields[13], row.registers[9], 16))
        return false;
    if (!fields[14].empty())
        for (std::string_view word : split(fields[14], ' ')) {
            uint32_t value = 0;
            if (!number(word, value, 16))
                return false;
            row.stack.push_back(value);
        }
    if (!fields[15].empty())
        for (std::string_view change : split(fields[15], ' ')) {
            const std::size_t equals = change.rfind('=');
            int32_t value = 0;
            const auto variable = equals == std::string_view::npos ? index.end() : index.find(change.substr(0, equals));
            if (variable == index.end() || !number(change.substr(equals + 1), value))
                return false;
            row.changed.push_back(variable->second);
            row.values.push_back(value);
        }
    return true;
}

} // namespace

std::optional<MachineTrace> read_instruction_table(const std::string& table, const std::vector<std::string>& variables,
                                                   std::string& error)
{
    MachineTrace trace;
    std::map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < variables.size(); ++i)
        index.emplace(variables[i], i);
    const std::vector<std::string_view> lines = split(table, '\n');
    if (lines.empty() || lines[0] != kHeader) {
        error = "the table of instructions has no header";
        return std::nullopt;
    }
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.empty())
            continue;
        if (line.substr(0, std::string_view(kLimitLine).size()) == kLimitLine) {
            trace.limit_reached = true;
            continue;
        }
        Instruction row;
        uint64_t number_of_row = 0;
        const std::vector<std::string_view> fields = split(line, '\t');
        if (!number(fields[0], number_of_row) || number_of_row != trace.instructions.size() + 1 ||
            !read_row(fields, index, row)) {
            error = "line " + std::to_string(i + 1) + " of the table of instructions cannot be read";
            return std::nullopt;
        }
        trace.instructions.push_back(std::move(row));
    }
    return trace;
}

nlohmann::json machine_json(const MachineTrace& trace)
{
    nlohmann::json instructions = nlohmann::json::array();
    for (const Instruction& i : trace.instructions)
        instructions.push_back({{"step", i.step},
                                {"line", i.line},
                                {"nas", i.nas},
                                {"registers", i.registers},
                                {"stack", i.stack},
                                {"changed", i.changed},
                                {"values", i.values}});
    return {{"limit", trace.limit},
            {"limit_reached", trace.limit_reached},
            {"registers", kRegisterNames},
            {"instructions", std::move(instructions)}};
}

} // namespace play
