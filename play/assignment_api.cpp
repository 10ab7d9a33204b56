// POST /api/test {"assignment", "source", "name"?}: the fields of
// /api/compile and, when the compilation succeeded, "test": the
// assignment's cases run on the program (assignment_test.h), with the turn,
// the folder and the limits of a run.
//
//   "test": {"assignment": "sum", "passed": 4, "failed": 1,
//            "cases": [{"case": "small", "verdict": "pass", "seconds": 0.002}, ...],
//            "hidden": {"total": 3, "passed": 2}}
//
// The assignment is named by its id and looked up among those the server
// read at its start: no name from a request becomes a path.

#include "api.h"
#include "api_parts.h"
#include "assignment_test.h"

namespace play {

namespace {

constexpr std::size_t kLongestAssignmentName = 64;

const Assignment& assignment_named(const json& body, const Assignments& assignments)
{
    const auto field = body.find("assignment");
    if (field == body.end() || !field->is_string())
        throw ClientMistake{400, "the request has no field 'assignment' (a string)"};
    const std::string& name = field->get_ref<const std::string&>();
    const Assignment* assignment = assignments.find(name);
    // An assignment's name is short: a longer one is not repeated.
    if (assignment == nullptr)
        throw ClientMistake{404, name.size() <= kLongestAssignmentName
                                     ? "there is no assignment '" + name + "' on this server"
                                     : "there is no assignment of that name on this server"};
    return *assignment;
}

} // namespace

void Api::test_endpoint(const HttpRequest& req, HttpResponse& res)
{
    ProgramRequest program;
    program.request = read_request(req, settings_, false);
    const Assignment& assignment = assignment_named(program.request.body, assignments_);
    if (!build_program(req, res, program))
        return;
    Workplace& place = *program.place;
    const std::string file = program.request.name + ".TVS";
    if (!write_file(place.folder->file(file), program.request.source)) {
        answer_error(res, 500, "cannot write the program in the request's folder");
        return;
    }
    TestOutcome tested = test_program(settings_, place.folder->path(), file, assignment, place.gone);
    if (tested.abandoned)
        return;
    if (!tested.test) {
        answer_error(res, 500, tested.failure);
        return;
    }
    program.body["test"] = std::move(*tested.test);
    answer(res, 200, program.body);
}

} // namespace play
