// The assignments of `tavo-play --assignments DIR`: each folder of DIR is
// one, named by the folder (letters, digits, _ and -):
//
//   DIR/sum/assignment.md   the title (its first line, "# Title") and the
//                           description (Markdown: the page shows it as
//                           text, with code in code style)
//   DIR/sum/START.TVS       the starting program: the one .TVS in the folder
//   DIR/sum/cases/          the cases the page shows, as tavo-test reads
//                           them (NAME.in, NAME.out, NAME.screen, NAME.status)
//   DIR/sum/hidden/         cases that are counted, never shown (optional)
//
// Read once when the server starts, as the user that starts it; a mistake
// in them stops it with a message, before any student meets it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tester/case_folder.h"

namespace play {

struct Assignment {
    std::string id;
    std::string title;       // UTF-8
    std::string description; // UTF-8 Markdown
    std::string start;       // the starting program's bytes
    std::vector<tavotest::Case> shown;
    std::vector<tavotest::Case> hidden;
};

class Assignments {
public:
    // False with `error` saying which assignment is wrong and how.
    bool load(const std::string& folder, std::string& error);
    bool empty() const { return list_.empty(); }
    const Assignment* find(const std::string& id) const;
    // GET /api/assignments: each one's id, title, description, starting
    // program, shown cases (name, input, the output or screen expected) and
    // the number of hidden cases.
    const std::string& listing() const { return listing_; }

private:
    std::vector<Assignment> list_;
    std::string listing_ = "[]";
};

} // namespace play
