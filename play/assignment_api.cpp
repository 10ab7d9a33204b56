// GET /api/assignments: the assignments of --assignments (assignments.h),
// an empty list without them.
//
// POST /api/test {"assignment", "source", "name"?}: the fields of
// /api/compile and, when the compilation succeeded, "test": the
// assignment's cases run on the program (assignment_test.h), with the turn,
// the folder and the limits of a run.
//
//   "test": {"assignment": "sum", "passed": 4, "failed": 1,
//            "cases": [{"case": "small", "verdict": "pass", "seconds": 0.002}, ...],
//            "hidden": {"total": 3, "passed": 2}}

#include "api.h"
#include "api_parts.h"
#include "assignment_test.h"

namespace play {

void Api::install_assignments(httplib::Server& server)
{
    server.Get("/api/assignments", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(assignments_.listing(), kJsonType);
    });

    server.Post(
        "/api/test", guarded([this](const httplib::Request& req, httplib::Response& res) {
            const json body = json::parse(req.body, nullptr, false);
            const auto field = body.is_object() ? body.find("assignment") : body.end();
            const Assignment* assignment = body.is_object() && field != body.end() && field->is_string()
                                               ? assignments_.find(field->get<std::string>())
                                               : nullptr;
            if (assignment == nullptr && body.is_object())
                throw ClientMistake{field == body.end() || !field->is_string() ? 400 : 404,
                                    field == body.end() || !field->is_string()
                                        ? "the request has no field 'assignment' (a string)"
                                        : "there is no assignment '" + field->get<std::string>() + "' on this server"};
            ProgramRequest program;
            if (!start_program(req, res, program))
                return;
            Workplace& place = *program.place;
            const std::string file = program.request.name + ".TVS";
            if (!write_file(place.folder->file(file), program.request.source)) {
                answer_error(res, 500, "cannot write the program in " + place.folder->path());
                return;
            }
            TestOutcome tested =
                test_program(settings_, settings_.tavo_test, place.folder->path(), file, *assignment, place.gone);
            if (tested.abandoned)
                return;
            if (!tested.test) {
                answer_error(res, 500, tested.failure);
                return;
            }
            program.body["test"] = std::move(*tested.test);
            answer(res, 200, program.body);
        }));
}

} // namespace play
