/*
 * Parses the trace options and writes a tab-separated table of a program's steps through its
 * source lines. TracedRun::start maps the program, chooses where the table goes and attaches a
 * Tracer, whose hook calls on_code as instructions run. A change of line goes to enter, which
 * closes the old step with end_step and write_row, then notes the state at the start of the new
 * one. TracedRun::finish must follow the run: it adds the last step's row, copies a deferred table
 * to standard error and closes the files.
 */
#include "trace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "machine/image.h"
#include "trace_hook.h"

namespace tavorun {

namespace {

// The engine address of image offset 0: segment times 16 plus the load offset. It turns map
// offsets into engine addresses and back.
constexpr uint64_t kImageBase = (uint64_t{Machine::kSegment} << 4) + kLoadOffset;

// Compares device and inode, so another spelling of the path or a link to the file is recognized.
// When either path cannot be examined, as with an output file not yet created, the answer is
// false.
bool same_file(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool parse_whole(const std::string& text, uint64_t& value)
{
    // Eighteen digits always fit in 64 bits, so stoull cannot throw. Signs, spaces and an empty
    // value are refused here.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = std::stoull(text);
    return true;
}

bool parse_columns(const std::string& list, TraceOptions& options)
{
    // "stack,output" is cut at the comma into two names. An empty name is refused, so "stack,"
    // fails, though the columns named before the bad one stay switched on.
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        const std::string column = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (column == "stack")
            options.stack_column = true;
        else if (column == "output")
            options.output_column = true;
        else
            return false;
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

} // namespace

bool parse_trace_option(const std::string& name, bool has_value, const std::string& value, TraceOptions& options,
                        std::string& error)
{
    uint64_t number = 0;
    const bool tuned = options.tuned;
    // Set ahead of the comparisons for every name but --trace; the last branch restores the old
    // value when the name is no trace option.
    options.tuned = tuned || name != "--trace";
    if (name == "--trace") {
        options.on = true;
        options.file = value;
        if (has_value && value.empty())
            error = "--trace=FILE needs a file name (--trace alone writes the table to standard error)";
    } else if (name == "--trace-limit") {
        if (!has_value || !parse_whole(value, options.limit))
            error = "--trace-limit needs a number of rows, e.g. --trace-limit=500 (0: no limit)";
    } else if (name == "--break") {
        // The upper bound also limits memory, since Tracer sizes shown_lines_ by the highest line
        // number given here.
        if (!has_value || !parse_whole(value, number) || number == 0 || number > 100000000)
            error = "--break needs a source line number, e.g. --break=12";
        else
            options.breaks.push_back(static_cast<long>(number));
    } else if (name == "--trace-columns") {
        if (!has_value || !parse_columns(value, options))
            error = "--trace-columns takes stack, output or both, e.g. --trace-columns=stack,output";
    } else if (name == "--trace-instructions") {
        options.instructions_file = value;
        if (!has_value || value.empty())
            error = "--trace-instructions needs a file name, e.g. --trace-instructions=steps.tsv";
    } else if (name == "--trace-instruction-limit") {
        if (!has_value || !parse_whole(value, options.instruction_limit))
            error = "--trace-instruction-limit needs a number of rows, e.g. --trace-instruction-limit=500 (0: no "
                    "limit)";
    } else {
        options.tuned = tuned;
        return false;
    }
    return true;
}

std::vector<std::string> source_line_texts(std::string_view source)
{
    std::vector<std::string> lines(1);
    std::string line;
    auto end_line = [&]() {
        const std::size_t first = line.find_first_not_of(' ');
        const std::size_t last = line.find_last_not_of(' ');
        lines.push_back(first == std::string::npos ? std::string() : line.substr(first, last - first + 1));
        line.clear();
    };
    for (std::size_t i = 0; i < source.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(source[i]);
        if (c == '\r' || c == '\n') {
            end_line();
            if (c == '\r' && i + 1 < source.size() && source[i + 1] == '\n')
                ++i;
        } else {
            // A tab in the source would otherwise start a new column in the table.
            line += c < 32 || c == 127 ? ' ' : static_cast<char>(c);
        }
    }
    // Ends the text after the last line break; a source that closes with a line break gets an
    // empty element here.
    end_line();
    return lines;
}

Tracer::Tracer(const tavo::ProgramMap& map, std::vector<std::string> lines, const TraceOptions& options, std::FILE* out,
               std::function<uint64_t()> output_position, std::function<void()> before_row)
    : map_(map), lines_(std::move(lines)), options_(options), out_(out), output_position_(std::move(output_position)),
      before_row_(std::move(before_row))
{
    // One flag for each line number up to the highest break. With no breaks the vector stays
    // empty, which enter reads as showing every line.
    for (long line : options_.breaks) {
        if (shown_lines_.size() <= static_cast<std::size_t>(line))
            shown_lines_.resize(static_cast<std::size_t>(line) + 1);
        shown_lines_[static_cast<std::size_t>(line)] = true;
    }
    // Finds the smallest range that holds every 4-byte cell, so that a single read fetches them
    // together. Variables at offsets 100 and 108 give 100 to 112, a buffer of 12 bytes.
    data_begin_ = UINT32_MAX;
    for (const tavo::MappedVariable& v : map_.variables) {
        data_begin_ = std::min(data_begin_, v.offset);
        data_end_ = std::max(data_end_, v.offset + 4);
    }
    if (map_.variables.empty())
        data_begin_ = 0;
    cells_.resize(data_end_ - data_begin_);
    before_.resize(map_.variables.size());
    after_.resize(map_.variables.size());
}

bool Tracer::attach(Machine& machine, std::string& error)
{
    machine_ = &machine;
    uc_ = machine.engine();
    std::fputs("step\tline\tsource\tchanges", out_);
    if (options_.stack_column)
        std::fputs("\tstack", out_);
    if (options_.output_column)
        std::fputs("\toutput", out_);
    std::fputc('\n', out_);
    // Unicorn takes a range whose begin lies above its end as all of memory, so an empty code
    // range must not reach uc_hook_add. The table then consists of its header.
    if (map_.code_end <= map_.code_begin)
        return true;
    // The end address of a hook is inclusive, hence the - 1.
    uc_err err = uc_hook_add(uc_, &hook_, UC_HOOK_CODE, reinterpret_cast<void*>(&Tracer::on_code), this,
                             kImageBase + map_.code_begin, kImageBase + map_.code_end - 1);
    if (err != UC_ERR_OK) {
        error = std::string("cannot trace the program: ") + uc_strerror(err);
        return false;
    }
    tracing_ = true;
    return true;
}

void Tracer::on_code(uc_engine*, uint64_t address, uint32_t, void* self)
{
    Tracer& t = *static_cast<Tracer*>(self);
    // Code without a source line leaves line_ alone, so it counts to the step in progress. A jump
    // back within the same line starts no new step either.
    const long line = t.map_.line_at(static_cast<uint32_t>(address - kImageBase));
    if (line != t.line_ && line != tavo::NO_SOURCE_LINE && t.tracing_)
        t.enter(line);
}

void Tracer::enter(long line)
{
    if (line_ != 0)
        end_step();
    // end_step may have reached the row limit and stopped the tracing, in which case no new step
    // may begin.
    if (!tracing_)
        return;
    line_ = line;
    // Hidden steps are counted too, so with --break the step numbers in the table can have gaps.
    ++step_;
    shown_ = shown_lines_.empty() ||
             (static_cast<std::size_t>(line) < shown_lines_.size() && shown_lines_[static_cast<std::size_t>(line)]);
    if (!shown_)
        return;
    // After a shown step, before_ already holds the current values, because end_step has just read
    // them at this same point.
    if (!have_before_)
        read_values(before_);
    if (options_.stack_column)
        stack_ = stack_text();
    if (options_.output_column)
        output_at_ = output_position_ ? output_position_() : 0;
}

void Tracer::end_step()
{
    // A hidden step skips reading the cells, so before_ is out of date and the next shown step
    // must read it afresh.
    if (!shown_) {
        have_before_ = false;
        return;
    }
    read_values(after_);
    write_row();
    // The values at the end of this step are those at the start of the next. Swapping passes them
    // on without a copy.
    before_.swap(after_);
    have_before_ = true;
}

// Fills one value per variable in map order, so before_ and after_ can be compared by index. If
// the read fails, the vector keeps its earlier contents.
void Tracer::read_values(std::vector<int32_t>& values)
{
    if (cells_.empty())
        return;
    if (uc_mem_read(uc_, kImageBase + data_begin_, cells_.data(), cells_.size()) != UC_ERR_OK)
        return;
    for (std::size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], cells_.data() + (map_.variables[i].offset - data_begin_), sizeof(int32_t));
}

// The calls whose return addresses are on the stack, outermost first. At
// the start of a line's code the stack holds nothing else: expressions
// leave it as they found it, and every statement starts afresh.
std::string Tracer::stack_text()
{
    uint32_t sp = 0;
    uc_reg_read(uc_, UC_X86_REG_SP, &sp);
    sp &= 0xFFFF;
    std::string text;
    // An empty stack gives an empty column. The test also keeps the subtraction below from
    // wrapping around.
    if (sp >= kInitialSp)
        return text;
    std::vector<uint8_t> words(kInitialSp - sp);
    if (uc_mem_read(uc_, (uint64_t{Machine::kSegment} << 4) + sp, words.data(), words.size()) != UC_ERR_OK)
        return text;
    // The stack grows downward, so walking from the highest word to the lowest yields the
    // outermost call first. With 6 bytes, at is 6, 4 and 2, reading the words at 4, 2 and 0.
    for (std::size_t at = words.size() & ~std::size_t{1}; at >= 2; at -= 2) {
        const uint32_t word = words[at - 2] | uint32_t{words[at - 1]} << 8;
        // Smaller values lie before the image, and subtracting the load offset would wrap them to
        // huge offsets.
        if (word < kLoadOffset)
            continue;
        const tavo::CallSite* call = map_.call_returning_to(word - kLoadOffset);
        if (call == nullptr)
            continue;
        if (!text.empty())
            text += ' ';
        text += map_.procedures[call->procedure].name + "@" + std::to_string(call->line);
    }
    return text;
}

void Tracer::write_row()
{
    // Checked before the row is made: with a limit of 2, the third row is replaced by the note and
    // tracing ends.
    if (options_.limit > 0 && rows_ >= options_.limit) {
        std::fprintf(out_, "# trace limit of %llu rows reached: the run went on without tracing\n",
                     static_cast<unsigned long long>(options_.limit));
        stop_tracing();
        return;
    }
    ++rows_;
    row_ = std::to_string(step_);
    row_ += '\t';
    row_ += std::to_string(line_);
    row_ += '\t';
    if (static_cast<std::size_t>(line_) < lines_.size())
        row_ += lines_[static_cast<std::size_t>(line_)];
    row_ += '\t';
    bool first = true;
    // Lists end values that differ from those at the start of the step, as in "A=3 B=7". A
    // variable that was set to the value it already had, or changed and changed back, does not
    // appear.
    for (std::size_t i = 0; i < before_.size(); ++i) {
        if (after_[i] == before_[i])
            continue;
        if (!first)
            row_ += ' ';
        first = false;
        row_ += map_.variables[i].shown;
        row_ += '=';
        row_ += std::to_string(after_[i]);
    }
    if (options_.stack_column) {
        row_ += '\t';
        row_ += stack_;
    }
    if (options_.output_column) {
        row_ += '\t';
        row_ += std::to_string(output_at_);
    }
    row_ += '\n';
    // Runs right before the write, so that program output flushed here comes ahead of the row.
    if (before_row_)
        before_row_();
    std::fwrite(row_.data(), 1, row_.size(), out_);
}

void Tracer::stop_tracing()
{
    // Cleared along with the hook, so that enter and finish make no further rows.
    tracing_ = false;
    drop_trace_hook(uc_, hook_, machine_);
}

void Tracer::finish()
{
    // The last step has no change of line after it to close it, so its row is made here.
    if (tracing_ && line_ != 0)
        end_step();
    tracing_ = false;
    std::fflush(out_);
}

// Closes what finish has not, for instance after a failed start. Standard error is never marked as
// owned and stays open.
TracedRun::~TracedRun()
{
    if (own_file_ && file_ != nullptr)
        std::fclose(file_);
    if (instructions_file_ != nullptr)
        std::fclose(instructions_file_);
}

bool TracedRun::start(const TraceOptions& options, const CompiledSource& compiled, std::size_t image_size,
                      Machine& machine, Terminal& output, std::string& error)
{
    if (!tavo::map_program(compiled.compilation, compiled.listing, image_size, map_, error)) {
        error = "cannot trace the program: " + error;
        return false;
    }
    name_ = options.file.empty() ? "standard error" : "'" + options.file + "'";
    std::function<void()> before_row;
    if (!options.file.empty()) {
        // Must come before fopen, whose "wb" mode empties an existing file at once.
        if (same_file(options.file, compiled.path)) {
            error = "--trace=" + options.file + " would overwrite the program's source";
            return false;
        }
        file_ = std::fopen(options.file.c_str(), "wb");
        if (file_ == nullptr) {
            error = "cannot write the trace to " + name_ + ": " + std::strerror(errno);
            return false;
        }
        own_file_ = true;
    } else if (output.is_terminal() && isatty(2) == 1) {
        // The program's screen is drawn on the terminal while it runs: rows
        // written among it would spoil it, so the table waits in a
        // temporary file and follows the run.
        file_ = std::tmpfile();
        if (file_ == nullptr) {
            error = std::string("cannot keep the trace for the end of the run: ") + std::strerror(errno);
            return false;
        }
        own_file_ = deferred_ = true;
    } else {
        // The table and the program's output (say, both into one file) in
        // the order they happened.
        file_ = stderr;
        // The lambda holds a reference to the terminal, which therefore has to outlive the traced
        // run.
        before_row = [&output]() { output.flush(); };
    }
    // The tracer refers to map_ and file_ without owning them, so both must stay in place until
    // its finish has run.
    tracer_ = std::make_unique<Tracer>(
        map_, source_line_texts(compiled.source), options, file_, [&output]() { return output.program_bytes(); },
        std::move(before_row));
    if (!tracer_->attach(machine, error))
        return false;
    if (options.instructions_file.empty())
        return true;
    instructions_name_ = "'" + options.instructions_file + "'";
    if (same_file(options.instructions_file, compiled.path)) {
        error = "--trace-instructions=" + options.instructions_file + " would overwrite the program's source";
        return false;
    }
    instructions_file_ = std::fopen(options.instructions_file.c_str(), "wb");
    if (instructions_file_ == nullptr) {
        error = "cannot write the instructions to " + instructions_name_ + ": " + std::strerror(errno);
        return false;
    }
    instructions_ =
        std::make_unique<InstructionTracer>(map_, image_size, options.instruction_limit, instructions_file_);
    return instructions_->attach(machine, error);
}

bool TracedRun::finish(std::string& error, const std::string& last_line)
{
    // Without a tracer there is no table to complete, and that counts as success.
    if (!tracer_)
        return true;
    tracer_->finish();
    if (!last_line.empty()) {
        std::fputs((last_line + "\n").c_str(), file_);
        std::fflush(file_);
    }
    // Asked after the last line was flushed, so that a write error held back by buffering is seen
    // as well.
    bool failed = tracer_->write_failed();
    // The temporary file is read back from its start and copied in blocks of up to 65536 bytes.
    // After a failed write the loop reads on to the end but writes no more.
    if (deferred_ && !failed) {
        std::rewind(file_);
        char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file_)) > 0;)
            failed = failed || std::fwrite(buffer, 1, n, stderr) != n;
        failed = failed || std::ferror(file_) != 0 || std::fflush(stderr) != 0;
    }
    if (own_file_) {
        // fclose stands first so that it runs even when an earlier step has failed.
        failed = std::fclose(file_) != 0 || failed;
        file_ = nullptr;
    }
    if (failed)
        error = "cannot write the trace to " + name_;
    if (instructions_) {
        instructions_->finish();
        const bool unwritten = instructions_->write_failed() | (std::fclose(instructions_file_) != 0);
        instructions_file_ = nullptr;
        // A failure of the table keeps its message; the instructions' failure is named just when
        // it is the sole one.
        if (unwritten && !failed)
            error = "cannot write the instructions to " + instructions_name_;
        failed = failed || unwritten;
    }
    return !failed;
}

} // namespace tavorun
