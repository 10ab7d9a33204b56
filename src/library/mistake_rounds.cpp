#include "library/mistake_rounds.h"

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

#include "diagnostics/messages.h"
#include "library/anchors.h"
#include "library/byte_edit.h"
#include "library/habit_spots.h"
#include "library/hints.h"
#include "library/leave_out.h"
#include "library/missing_word.h"
#include "library/name_suggestion.h"
#include "library/source_text.h"
#include "library/statement_words.h"

namespace tavo {

namespace {

// One compiled text: the source, or the source with repairs.
struct Round {
    std::string_view text;
    const Compilation* compilation = nullptr;
    SourceText lines{std::string_view()};
    std::vector<Word> words;
    std::vector<HabitSpot> habits; // with_habits only

    Round(std::string_view bytes, const Compilation& c, bool with_habits = true)
        : text(bytes), compilation(&c), lines(bytes), words(words_of(c, lines))
    {
        if (with_habits)
            habits = find_habits(words, lines, c.symbols);
    }
};

// The mistake behind a message, in the round's bytes: what to mark, the note,
// the fix-its, and the repairs to try (each a set of edits made at once).
struct Mistake {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string note;
    std::vector<ByteFix> fixes;
    std::vector<std::vector<ByteEdit>> repairs;
};

// What the compiler's message points at: the token that starts there, else
// the one character (100, 103, 130), else nothing (the end of the file).
std::pair<std::size_t, std::size_t> marked(const Round& r, std::size_t at, std::size_t word)
{
    if (word < r.words.size() && r.words[word].offset == at)
        return {at, r.words[word].end()};
    const bool in_line = at < r.text.size() && r.text[at] != '\r' && r.text[at] != '\n';
    return {at, in_line ? at + 1 : at};
}

// The habit that the message at `at` comes from: the last one at or
// before it, in the same statement.
const HabitSpot* habit_behind(const Round& r, std::size_t at)
{
    const HabitSpot* found = nullptr;
    for (const HabitSpot& spot : r.habits) {
        if (spot.begin > at)
            break;
        found = &spot;
    }
    if (found == nullptr)
        return nullptr;
    for (std::size_t i = word_from(r.words, found->end); i < r.words.size() && r.words[i].offset < at; ++i)
        if (r.words[i].is(";"))
            return nullptr;
    return found;
}

Mistake mistake_of(const Diagnostic& d, const Round& r, std::size_t at)
{
    Mistake m;
    const std::size_t word = word_from(r.words, at);
    std::tie(m.begin, m.end) = marked(r, at, word);
    m.note = d.hint;
    if (const HabitSpot* spot = habit_behind(r, at)) {
        m.begin = spot->begin;
        m.end = spot->end;
        m.note = habit_note(spot->title);
        m.fixes = spot->fixes;
    } else if (std::optional<MissingWord> gap = missing_word(d, r.words, word, r.lines)) {
        m.begin = m.end = gap->at;
        const std::size_t blanks = gap->text.find_first_not_of(' ');
        m.fixes.push_back({"insert '" + gap->text.substr(blanks) + "'", true, {{gap->at, gap->at, gap->text}}});
    } else if (std::string name = suggested_name(d, r.words, word, r.compilation->symbols); !name.empty()) {
        const Word& w = r.words[word];
        if (m.note.empty())
            m.note = "did you mean '" + name + "'?";
        m.fixes.push_back({"change it to '" + name + "'", true, {{w.offset, w.end(), name}}});
    } else if (is_message(d, msg::NOTHING_AFTER_END)) {
        m.repairs.push_back({{at, r.text.size(), ""}});
    } else if (is_message(d, msg::STRING_OVER_LINE_END)) {
        // The string ran to the end of its line, and so does its statement:
        // the next line holds the next one.
        const std::size_t first = statement_start(r.words, word);
        if (first < word && in_block(r.words, first))
            m.repairs.push_back({{r.words[first].offset, at, "BEGIN END;"}});
    } else if (is_message(d, msg::POINT_AFTER_FINAL_END) && word + 1 == r.words.size() && r.words[word].is(";")) {
        m.fixes.push_back({"end the program with 'END.'", true, {{at, at + 1, "."}}});
    }
    // The fix-it first, then a repair of this message's own, then the
    // statement left out.
    std::vector<std::vector<ByteEdit>> repairs;
    if (!m.fixes.empty())
        repairs.push_back(m.fixes.front().edits);
    repairs.insert(repairs.end(), m.repairs.begin(), m.repairs.end());
    if (std::optional<ByteEdit> out = leave_out(r.words, word))
        repairs.push_back({*out});
    m.repairs = std::move(repairs);
    return m;
}

Message message_of(const Diagnostic& d)
{
    Message m;
    m.severity = d.kind == DiagnosticKind::Fatal ? Severity::Fatal : Severity::Error;
    m.code = d.code();
    m.text = d.message;
    if (names_a_symbol(d))
        m.name = d.token;
    m.anchor = message_anchor(d);
    return m;
}

// A message shown, and the compiler's message it stands for, in original bytes.
struct Shown {
    Message message;
    std::size_t reported = 0;
    int number = 0;
    std::string text;
};

ByteEdit to_original(const ByteEdit& e, const EditHistory& history)
{
    return {history.original_offset(e.begin), history.original_offset(e.end), e.text};
}

// The messages of a compilation, in original bytes.
struct Reported {
    std::set<std::tuple<std::size_t, int, std::string>> messages;
    bool complete = true;       // not stopped after 25 errors
    std::size_t last_place = 0; // of its last message

    Reported(const Compilation& c, std::string_view text, const EditHistory& history) : complete(!c.aborted)
    {
        const SourceText lines(text);
        for (const Diagnostic& d : c.diagnostics) {
            const std::size_t at = history.original_offset(lines.offset({d.line, d.column}));
            messages.insert({at, d.number, d.message});
            last_place = std::max(last_place, at);
        }
    }
    // Whether the message at `at` would be here if it were reported.
    bool covers(std::size_t at) const { return complete || at <= last_place; }
};

// Counts each message of the first compilation that is not shown at the
// shown message it follows from: the first one whose repair makes it go.
void fold(std::vector<Shown>& shown, const Compilation& first, const SourceText& original,
          const std::vector<Reported>& after_repair)
{
    if (shown.empty())
        return;
    for (const Diagnostic& d : first.diagnostics) {
        const std::size_t at = original.offset({d.line, d.column});
        if (std::any_of(shown.begin(), shown.end(), [&](const Shown& s) {
                return s.reported == at && s.number == d.number && s.text == d.message;
            }))
            continue;
        std::size_t owner = shown.size() - 1;
        for (std::size_t k = 0; k < after_repair.size() && k < shown.size(); ++k)
            if (after_repair[k].covers(at) && after_repair[k].messages.count({at, d.number, d.message}) == 0) {
                owner = k;
                break;
            }
        ++shown[owner].message.folded;
    }
}

} // namespace

Rounds errors_in_rounds(std::string_view source, std::string_view name, const Compilation& first, std::size_t rounds)
{
    Rounds result;
    const SourceText original(source);
    EditHistory history;
    std::vector<Shown> shown;
    Options options;
    options.convert_lone_lf = true;

    std::string text;     // the repaired text of the round, once there is one
    Compilation compiled; // its compilation
    // The messages shown at the furthest place reached: a repair must lead
    // further on, or to another message there (the word after a missing
    // ';' can hold a mistake of its own).
    std::size_t furthest = 0;
    std::set<std::pair<int, std::string>> shown_there;
    // For each message shown, the messages left once it was repaired.
    std::vector<Reported> after_repair;
    std::optional<Round> round;
    if (!first.diagnostics.empty())
        round.emplace(source, first);
    for (std::size_t count = 1; round; ++count) {
        const Diagnostic& d = round->compilation->diagnostics.front();
        const std::size_t at = round->lines.offset({d.line, d.column});
        const std::size_t reported = history.original_offset(at);
        const Mistake mistake = mistake_of(d, *round, at);
        if (reported != furthest)
            shown_there.clear();
        furthest = reported;
        shown_there.insert({d.number, d.message});

        Shown s{message_of(d), reported, d.number, d.message};
        s.message.start = original.position(history.original_offset(mistake.begin));
        s.message.end = original.position(history.original_offset(mistake.end));
        if (d.kind == DiagnosticKind::Fatal && d.line <= 0)
            s.message.start = s.message.end = Position{};
        s.message.note = mistake.note;
        for (const ByteFix& fix : mistake.fixes) {
            ByteFix in_original{fix.title, fix.preferred, {}};
            for (const ByteEdit& e : fix.edits)
                in_original.edits.push_back(to_original(e, history));
            s.message.fixes.push_back(fix_at(in_original, original));
        }
        shown.push_back(std::move(s));
        if (d.kind == DiagnosticKind::Fatal)
            break;
        if (count >= rounds) {
            result.stopped = true;
            break;
        }

        // The next round: the first repair after which the compiler's
        // first message stands further on.
        bool repaired = false;
        for (const std::vector<ByteEdit>& repair : mistake.repairs) {
            EditHistory next = history;
            if (!next.add(repair))
                continue;
            std::string next_text = next.text_of(source);
            Compilation next_compiled = compile(next_text, name, options);
            if (!next_compiled.diagnostics.empty()) {
                const Diagnostic& after = next_compiled.diagnostics.front();
                const std::size_t place =
                    next.original_offset(SourceText(next_text).offset({after.line, after.column}));
                if (place < furthest || (place == furthest && shown_there.count({after.number, after.message}) != 0))
                    continue;
            }
            after_repair.emplace_back(next_compiled, next_text, next);
            history = std::move(next);
            text = std::move(next_text);
            compiled = std::move(next_compiled);
            repaired = true;
            break;
        }
        if (!repaired)
            break;
        // The text of the last repair, when it compiles, needs no reading.
        if (compiled.diagnostics.empty())
            round.reset();
        else
            round.emplace(text, compiled);
    }
    fold(shown, first, original, after_repair);
    for (Shown& s : shown)
        result.errors.push_back(std::move(s.message));
    if (!history.empty()) {
        result.repaired = std::move(text);
        result.compilation = std::move(compiled);
        result.compilation->nas.clear();
    }
    result.history = std::move(history);
    return result;
}

std::vector<Message> Rounds::in_source(std::vector<Message> messages, std::string_view source) const
{
    if (history.empty())
        return messages;
    const SourceText from(repaired), to(source);
    auto place = [&](Position& p) { p = to.position(history.original_offset(from.offset(p))); };
    for (Message& m : messages) {
        place(m.start);
        place(m.end);
        for (Fix& fix : m.fixes)
            for (Edit& e : fix.edits) {
                place(e.start);
                place(e.end);
            }
    }
    return messages;
}

std::vector<Message> every_error(std::string_view source, const Compilation& compilation)
{
    if (compilation.diagnostics.empty())
        return {};
    const Round round(source, compilation, false);
    std::vector<Message> messages;
    for (const Diagnostic& d : compilation.diagnostics) {
        Message m = message_of(d);
        const std::size_t at = round.lines.offset({d.line, d.column});
        const auto [begin, end] = marked(round, at, word_from(round.words, at));
        m.start = round.lines.position(begin);
        m.end = round.lines.position(end);
        if (d.kind == DiagnosticKind::Fatal && d.line <= 0)
            m.start = m.end = Position{};
        m.note = d.hint;
        messages.push_back(std::move(m));
    }
    return messages;
}

} // namespace tavo
