/*
 * Turns a tab-separated table of instructions into JSON text while the table is still arriving.
 * Bytes given to add() go to the line reader, which passes rows to take(); there a row is split,
 * checked against the expected row number and the known variables, and appended to one growing
 * string. A row that would exceed the room is rolled back, so the string holds whole instructions
 * only. write_json() closes that string and gives it up, so it comes last and once.
 */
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
// A row is a few hundred bytes; one far longer is not tavo-run's.
constexpr std::size_t kLongestRow = 64 << 10;

// Empty parts are kept, and an empty text gives one empty part, so the result has at least one
// element.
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

// The whole text must be a number that fits T: "12x", "+5" and an overflowing value fail, as does
// "0x1F" in base 16.
template <typename T> bool number(std::string_view text, T& value, int base = 10)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool read_row(const std::vector<std::string_view>& fields, const std::map<std::string, std::size_t, std::less<>>& index,
              Instruction& row)
{
    // The count is checked first because the fields below are read by fixed position; fields[0],
    // the row's number, is left to take().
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
    // Splitting an empty field would give one empty word, which number() refuses, so an empty list
    // is skipped here.
    if (!fields[14].empty())
        for (std::string_view word : split(fields[14], ' ')) {
            uint32_t value = 0;
            if (!number(word, value, 16))
                return false;
            row.stack.push_back(value);
        }
    if (!fields[15].empty())
        for (std::string_view change : split(fields[15], ' ')) {
            // With "x" as variable 0, "x=-3" adds 0 to changed and -3 to values, which stay
            // parallel. An unknown name or a missing '=' makes the row unreadable.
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

InstructionTableReader::InstructionTableReader(const std::vector<std::string>& variables, std::size_t room)
    : room_(room), table_("table of instructions", kHeader, kLimitLine, kLongestRow,
                          [this](std::string_view row) { return take(row); })
{
    // If a name occurs twice, emplace keeps the first index.
    for (std::size_t i = 0; i < variables.size(); ++i)
        index_.emplace(variables[i], i);
}

TableLines::Row InstructionTableReader::take(std::string_view line)
{
    Instruction row;
    uint64_t number_of_row = 0;
    const std::vector<std::string_view> fields = split(line, '\t');
    // Rows count from 1 without gaps: after 4 rows taken, only number 5 is accepted.
    if (!number(fields[0], number_of_row) || number_of_row != rows_ + 1 || !read_row(fields, index_, row))
        return TableLines::Row::kUnreadable;
    if (!append(row))
        return TableLines::Row::kNoRoom;
    ++rows_;
    return TableLines::Row::kTaken;
}

bool InstructionTableReader::append(const Instruction& row)
{
    // Taken before the comma, so that undoing a row removes its separator too.
    const std::size_t before = text_.size();
    if (rows_ > 0)
        text_ += ',';
    auto number_text = [this](auto value) {
        // A 64-bit number needs at most 20 characters, and to_chars writes no terminating zero.
        char digits[24];
        text_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    auto list = [&](const char* name, const auto& values) {
        text_ += name;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                text_ += ',';
            number_text(values[i]);
        }
        text_ += ']';
    };
    text_ += "{\"step\":";
    number_text(row.step);
    text_ += ",\"line\":";
    number_text(row.line);
    text_ += ",\"nas\":";
    number_text(row.nas);
    list(",\"registers\":[", row.registers);
    list(",\"stack\":[", row.stack);
    list(",\"changed\":[", row.changed);
    list(",\"values\":[", row.values);
    text_ += '}';
    // The extra byte is for the ']' that write_json() adds.
    if (text_.size() + 1 <= room_)
        return true;
    text_.resize(before);
    return false;
}

void InstructionTableReader::write_json(std::string& answer, uint64_t limit)
{
    // When the record ended early for its size, the count held is reported: 7200 rows of 10000
    // give a limit of 7200.
    const uint64_t held = table_.limit_reached() && rows_ < limit ? rows_ : limit;
    answer += "{\"limit\":" + std::to_string(held) +
              ",\"limit_reached\":" + (table_.limit_reached() ? "true" : "false") + ",\"registers\":[";
    for (const char* name : kRegisterNames)
        answer += std::string(answer.back() == '[' ? "" : ",") + '"' + name + '"';
    answer += "],\"instructions\":";
    answer += text_;
    answer += "]}";
    // Swapping releases the memory, which clear() would keep.
    std::string().swap(text_);
}

} // namespace play
