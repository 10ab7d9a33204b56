// One compilation of a document, indexed for the editor's questions: which
// name stands at a place, where else it stands, which procedure a place
// belongs to. All positions here are the compiler's (1-based line, 1-based
// column counting characters, see text.h).
#pragma once

#include "library/compiler.h"
#include "library/message.h"
#include "text.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tavo::lsp {

// One place where a symbol's name stands.
struct Occurrence {
    tavo::Position start;
    long length = 0;
    std::size_t symbol = 0; // index into Analysis::symbols()
    bool declaration = false;
};

// A procedure's text: from its PROCEDURE to the ';' after its END (or to
// the last token the compiler read of it).
struct ProcedureSpan {
    std::size_t symbol = 0;
    tavo::Position begin;
    tavo::Position end; // one past the last character
    std::size_t first_token = 0;
    std::size_t last_token = 0;
};

constexpr std::size_t NO_SYMBOL = static_cast<std::size_t>(-1);

// What completion knows of every token, made once per compilation when it
// is first asked for (completion.cpp).
struct CompletionIndex;

class Analysis {
public:
    // `text` is the text that was compiled; it is read, not kept.
    // `messages` are the compilation's messages as the front ends show them.
    Analysis(tavo::Compilation compilation, const Text& text, std::vector<tavo::Message> messages = {});

    const tavo::Compilation& compilation() const { return compilation_; }
    const std::vector<tavo::Message>& messages() const { return messages_; }
    const std::vector<tavo::Symbol>& symbols() const { return compilation_.symbols; }
    // Where the symbol's name starts to mean it: at its declaration, but for
    // a constant only after its value (in `CONST k = k + 1;` the `k` on the
    // right is an earlier `k`).
    tavo::Position visible_from(std::size_t symbol) const { return visible_from_[symbol]; }
    const std::vector<tavo::Token>& tokens() const { return compilation_.tokens; }

    // The occurrence whose name holds the column or ends just before it, or null.
    const Occurrence* occurrence_at(tavo::Position at) const;
    // Every place the symbol stands, its declaration first.
    std::vector<Occurrence> occurrences_of(std::size_t symbol) const;

    // The index of the token that holds the column or ends just before it
    // (a name or keyword preferred over what follows it); tokens().size() if none.
    std::size_t token_at(tavo::Position at) const;
    // The index of the first token that starts at or after `at`.
    std::size_t first_token_from(tavo::Position at) const;
    // The index of the name or keyword that holds `at` or ends just before it
    // (the word being typed there); tokens().size() if none.
    std::size_t word_at(tavo::Position at) const;
    // A keyword's or operator's text in capitals, as `text` holds it.
    std::string word_of(std::size_t token, const Text& text) const;

    const std::vector<ProcedureSpan>& procedures() const { return procedures_; }
    // The procedure whose text holds `at`, or null for the main program.
    const ProcedureSpan* procedure_at(tavo::Position at) const;

    // The program's name after PROGRAM, if the compiler read one.
    bool has_program_name() const { return program_name_ != NO_TOKEN; }
    const tavo::Token& program_name() const { return compilation_.tokens[program_name_]; }

    // The symbol of a procedure (any case), or NO_SYMBOL.
    std::size_t procedure_named(std::string_view name) const;

    std::shared_ptr<const CompletionIndex>& completion_index() const { return completion_index_; }

private:
    static constexpr std::size_t NO_TOKEN = static_cast<std::size_t>(-1);
    void find_procedures(const Text& text);
    void find_scopes(const Text& text);

    tavo::Compilation compilation_;
    std::vector<tavo::Message> messages_;
    std::vector<tavo::Position> visible_from_;
    mutable std::shared_ptr<const CompletionIndex> completion_index_;
    std::vector<Occurrence> occurrences_; // in source order
    std::vector<ProcedureSpan> procedures_;
    std::size_t program_name_ = NO_TOKEN;
};

// A token's text in capitals, as `text` holds it; `cursor` walks `text`.
std::string upper_text_of(const tavo::Token& token, const Text& text, ColumnCursor& cursor);

// Names compare without regard to case.
bool same_name(std::string_view a, std::string_view b);

bool before(tavo::Position a, tavo::Position b);

} // namespace tavo::lsp
