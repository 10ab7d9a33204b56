// The JSON API, request by request: compilations clean, broken and fatal,
// runs with input, on the screen, stopped by a division, the time limit or
// the output limit, the text mapping, every limit and every client mistake.
// The expected texts come from the message list and the examples' files.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "play_server.h"

namespace {

using play_test::example;
using play_test::json;
using play_test::PlayServer;

// The server of the table: small limits, so that each can be reached.
const std::vector<std::string> kLimits = {"--max-source=8K", "--max-input=1K", "--max-output=4K", "--time-limit=1"};

// Builds the JSON body for a request. An empty input leaves the field out altogether, so a case
// without input also shows that the server does without it. The default name is what the expected
// messages quote as TEST.TVS. dump() throws on text that is not UTF-8, so a body with broken bytes
// has to be written out by hand, as the invalid UTF-8 case does.
std::string source_body(const std::string& source, const std::string& input = "", const char* name = "TEST")
{
    json body{{"source", source}, {"name", name}};
    if (!input.empty())
        body["input"] = input;
    return body.dump();
}

// Joins `times` copies of the text, and gives an empty string for zero. The cases use it both to
// make long sources and to work out long expected outputs.
std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One row of the table: the request to send, the HTTP status it must get and a check of the parsed
// JSON answer. `body` is sent only when the method is not GET. `check` runs after the status has
// been compared and the answer has parsed, so it can go straight to the fields.
struct Case {
    const char* name;
    const char* method;
    const char* path;
    std::string body;
    int status;
    std::function<void(const json&)> check;
};

// Checks that an answer is an error whose text holds `part`; a fragment is enough, so the rest of
// the wording may change. The ASSERT leaves only this helper, which keeps the next line from
// indexing a const object by a key it lacks, something the JSON library leaves undefined.
void expect_error(const json& answer, const std::string& part)
{
    ASSERT_TRUE(answer.contains("error")) << answer.dump();
    EXPECT_TRUE(contains(answer["error"].get<std::string>(), part)) << answer["error"];
}

// `:=` for `=`: E247 3:5, E245 3:6, E236 3:8, E223 3:9, E123 4:1, E874 4:4.
const std::string kAssign = "PROGRAM p; VAR x: INTEGER;\r\nBEGIN\r\n  x := 5;\r\nEND.\r\n";
// FOR steps i before the body runs, so the body sees 2, 3 and 4 and not 1, 2 and 3: s ends as 2 +
// 3 + 4 = 9, the output the warning case expects.
const std::string kForLoop = "PROGRAM p; VAR i, s: INTEGER;\r\nBEGIN FOR i = 1 TO 3 DO s += i; WRITELN(s); END.\r\n";

// Builds the table anew at each call, reading the example files as it goes. An ASSERT inside a
// check returns from that lambda alone, so a failed row does not keep the later rows from running.
// Checks that index into an array or an optional object assert its size or presence first where a
// missing one would make the following lines meaningless.
std::vector<Case> cases()
{
    const std::string hello = example("HELLO.TVS");
    return {
        {"clean compilation", "POST", "/api/compile", source_body(hello), 200,
         [](const json& a) {
             // This is the compiler's status inside the answer, not the HTTP one. A program with
             // errors is still a request served well: it gets HTTP 200 with a status of 1 here.
             EXPECT_EQ(a["status"], 0);
             EXPECT_TRUE(a["diagnostics"].empty());
             // rfind with position 0 can match only at the very start, so this tests that the text
             // begins with the line, not merely that it holds it.
             EXPECT_EQ(a["err"].get<std::string>().rfind("Compiling ....\r\n", 0), 0u);
             EXPECT_TRUE(contains(a["console"], "Successful compiled!!!"));
             EXPECT_FALSE(contains(a["console"], "File not compiled!!!"));
             EXPECT_FALSE(a.contains("run"));
             // WRITELN on line 4 makes code; the map names only lines of the source.
             bool line4 = false;
             for (const json& entry : a["map"]) {
                 EXPECT_GE(entry["source_line"], 1);
                 EXPECT_LE(entry["source_line"], 5);
                 line4 = line4 || entry["source_line"] == 4;
             }
             EXPECT_TRUE(line4);
         }},
        {"broken compilation", "POST", "/api/compile", source_body("PROGRAM p;\r\nBEGIN WRITELN(y); END.\r\n"), 200,
         [](const json& a) {
             EXPECT_EQ(a["status"], 1);
             ASSERT_EQ(a["diagnostics"].size(), 1u);
             const json& d = a["diagnostics"][0];
             EXPECT_EQ(d["kind"], "error");
             EXPECT_EQ(d["number"], 266);
             EXPECT_EQ(d["code"], "E266");
             EXPECT_EQ(d["line"], 2);
             // Columns count from 1: in "BEGIN WRITELN(y);" BEGIN and its space take 1 to 6,
             // WRITELN 7 to 13 and the parenthesis 14, which puts y at 15.
             EXPECT_EQ(d["column"], 15);
             EXPECT_EQ(d["token"], "y");
             EXPECT_EQ(d["message"], "Symbol not defined");
             EXPECT_TRUE(contains(a["err"], "Error(E266) TEST.TVS 2: Symbol not defined\r\n"));
             EXPECT_TRUE(contains(a["console"], "File not compiled!!!"));
         }},
        {"fatal message", "POST", "/api/compile",
         source_body("PROGRAM p;\r\nBEGIN\r\n" + repeated("WRITE('a');\r\n", 101) + "END.\r\n"), 200,
         [](const json& a) {
             EXPECT_EQ(a["status"], 1);
             EXPECT_TRUE(a["aborted"].get<bool>());
             ASSERT_FALSE(a["diagnostics"].empty());
             // The source has 101 string literals, one in each WRITE. The fatal message ends the
             // compilation, so it is looked for at the back of the list, whatever may stand before
             // it. Its text in `err` carries no line number, unlike that of an ordinary error.
             const json& d = a["diagnostics"].back();
             EXPECT_EQ(d["kind"], "fatal");
             EXPECT_EQ(d["number"], 445);
             EXPECT_EQ(d["code"], "F445");
             EXPECT_TRUE(contains(a["err"], "Fatal(F445) TEST.TVS: Too much Strings in List"));
             EXPECT_TRUE(contains(a["console"], "ABORT Compiling... Too much Errors"));
         }},
        {"run with input", "POST", "/api/run", source_body(example("GUESS.TVS"), example("GUESS.in"), "GUESS"), 200,
         [](const json& a) {
             EXPECT_EQ(a["status"], 0);
             ASSERT_TRUE(a.contains("run"));
             // The whole output is compared with the example's file, so the echo of the input that
             // was read has to match as well.
             EXPECT_EQ(a["run"]["output"], example("GUESS.out"));
             EXPECT_EQ(a["run"]["reason"], "finished");
             EXPECT_EQ(a["run"]["exit_status"], 0);
             EXPECT_FALSE(a["run"]["output_truncated"].get<bool>());
         }},
        // The input used up: the run stops at the read, with the output so
        // far, and the page asks for the next line.
        {"run waiting for input", "POST", "/api/run", source_body(example("GUESS.TVS"), "7\r\n50\r\n", "GUESS"), 200,
         [](const json& a) {
             ASSERT_TRUE(a.contains("run"));
             // The echoed input is part of the output: the 50 is followed by the CR typed after it
             // and then by a CR LF, hence \r\r\n. The text ends in the prompt of the read that
             // found nothing left.
             EXPECT_EQ(a["run"]["output"], "Your lucky number: 7\r\r\nI am thinking of a number from 1 to 100.\r\n"
                                           "You have 7 tries.\r\nYour guess: 50\r\r\nToo small.\r\nYour guess: ");
             EXPECT_EQ(a["run"]["reason"], "waiting for input");
             EXPECT_EQ(a["run"]["exit_status"], 8);
             EXPECT_EQ(a["run"]["message"], "tavo-run: waiting for input");
             EXPECT_EQ(a["run"]["screen"][5], "Your guess:");
             // Row and column count from 0. Five finished lines stand above the prompt, so it is
             // on row 5, and "Your guess: " is 12 characters long, so the cursor waits in column
             // 12. The screen row checked above is one shorter, as it comes without its trailing
             // space.
             EXPECT_EQ(a["run"]["cursor"], json({{"row", 5}, {"column", 12}}));
         }},
        {"a last line without its line end is read", "POST", "/api/run",
         source_body(example("GUESS.TVS"), "7\r\n71", "GUESS"), 200,
         [](const json& a) {
             EXPECT_EQ(a["run"]["reason"], "finished");
             const std::string output = a["run"]["output"];
             // The input ends right after 71, so no CR is echoed and a single CR LF follows the
             // number, where a line with its end gives \r\r\n. With 7 as the lucky number, 71 is
             // right at the first try.
             EXPECT_NE(output.find("Your guess: 71\r\nRight! You needed 1 tries.\r\n"), std::string::npos) << output;
         }},
        {"screen program", "POST", "/api/run", source_body(example("DRAW.TVS"), "", "DRAW"), 200,
         [](const json& a) {
             ASSERT_TRUE(a.contains("run"));
             std::string screen;
             // The answer holds the screen as an array of 25 rows without line ends. They are put
             // together again with CR LF after each row, the last included, to compare them with
             // the example's screen file as one text.
             ASSERT_EQ(a["run"]["screen"].size(), 25u);
             for (const json& line : a["run"]["screen"])
                 screen += line.get<std::string>() + "\r\n";
             EXPECT_EQ(screen, example("DRAW.screen"));
             EXPECT_EQ(a["run"]["reason"], "finished");
         }},
        {"divide overflow", "POST", "/api/run",
         source_body("PROGRAM p; VAR x: INTEGER;\r\nBEGIN x = 0; WRITELN(1 / x); END.\r\n"), 200,
         [](const json& a) {
             EXPECT_EQ(a["run"]["reason"], "divide overflow");
             EXPECT_EQ(a["run"]["exit_status"], 4);
             EXPECT_EQ(a["run"]["message"], "Divide overflow");
         }},
        {"endless loop stopped", "POST", "/api/run",
         source_body("PROGRAM p; VAR x: INTEGER;\r\nBEGIN WHILE 0 == 0 DO x = x + 1; END.\r\n"), 200,
         [](const json& a) {
             EXPECT_EQ(a["run"]["reason"], "time limit");
             EXPECT_EQ(a["run"]["exit_status"], 6);
         }},
        {"output flood truncated", "POST", "/api/run",
         source_body("PROGRAM p;\r\nBEGIN WHILE 0 == 0 DO WRITE('0123456789abcdef'); END.\r\n"), 200,
         [](const json& a) {
             EXPECT_TRUE(a["run"]["output_truncated"].get<bool>());
             // The cap of the server's --max-output=4K is met to the byte: 4096 / 16 = 256 whole
             // copies of the 16 characters. The reason given for such a run is "time limit", the
             // same as for the endless loop, so only `output_truncated` tells the two apart.
             EXPECT_EQ(a["run"]["output"], repeated("0123456789abcdef", 4 * 1024 / 16));
             EXPECT_EQ(a["run"]["reason"], "time limit");
         }},
        {"a run that does not compile is not run", "POST", "/api/run",
         source_body("PROGRAM p;\r\nBEGIN x = 1; END.\r\n"), 200,
         [](const json& a) {
             // The HTTP status is 200 here too. A client has to look for the `run` object, which
             // is left out and not sent empty when there was nothing to run.
             EXPECT_EQ(a["status"], 1);
             EXPECT_FALSE(a.contains("run"));
         }},
        // Bytes from 128 up are the characters of code page 437, both ways.
        {"code page 437 both ways", "POST", "/api/run",
         source_body("PROGRAM p;\r\nBEGIN WRITELN('\xC3\xA9\xE2\x96\x91\xE2\x95\x94'); END.\r\n"), 200,
         [](const json& a) { EXPECT_EQ(a["run"]["output"], "\xC3\xA9\xE2\x96\x91\xE2\x95\x94\r\n"); }},
        {"a character outside code page 437", "POST", "/api/compile",
         source_body("PROGRAM p;\r\n{ \xE2\x82\xAC }\r\nBEGIN END.\r\n"), 400,
         [](const json& a) { expect_error(a, "line 2 of 'source' holds '\xE2\x82\xAC'"); }},
        {"LF-only source read as CR LF", "POST", "/api/compile", source_body("PROGRAM p;\nBEGIN WRITELN(y); END.\n"),
         200,
         [](const json& a) {
             EXPECT_TRUE(a["line_ends_converted"].get<bool>());
             ASSERT_EQ(a["diagnostics"].size(), 1u);
             EXPECT_EQ(a["diagnostics"][0]["line"], 2);
         }},
        // The messages as every front end presents them.
        {"messages: the error at the mistake, with its fix-it and the messages that follow from it", "POST",
         "/api/compile", source_body(kAssign), 200,
         [](const json& a) {
             // The raw list keeps all six diagnostics while `messages` shows one, with the other
             // five counted in `folded`: 1 + 5 = 6. The end column is exclusive, so the range from
             // 5 to 7 covers just the two characters of `:=`.
             EXPECT_EQ(a["diagnostics"].size(), 6u);
             EXPECT_EQ(a["messages"],
                       json::parse(R"json([{"severity": "error", "code": "E247", "line": 3, "column": 5, "end_line": 3,
                           "end_column": 7, "message": "=, +=, -=, *=, /= or %= expected",
                           "note": "TAVO assigns with a single `=`: `x = 1;`, `FOR i = 1 TO 9 DO`, `CONST c = 1;` (`:=` is read as `:` and `=`)",
                           "folded": 5,
                           "fixes": [{"title": "replace ':=' with '='", "preferred": true, "edits": [{"line": 3,
                               "column": 5, "end_line": 3, "end_column": 7, "text": "="}]}],
                           "anchor": "e247-or-expected", "name": ""}])json"));
         }},
        {"messages: all_messages shows every message of the compiler", "POST", "/api/compile",
         json{{"source", kAssign}, {"all_messages", true}}.dump(), 200,
         [](const json& a) {
             ASSERT_EQ(a["messages"].size(), 6u);
             // With folding off, the two lists run in step: message i is diagnostic i, at the same
             // place and with nothing folded into it.
             for (std::size_t i = 0; i < 6; ++i) {
                 EXPECT_EQ(a["messages"][i]["code"], a["diagnostics"][i]["code"]);
                 EXPECT_EQ(a["messages"][i]["line"], a["diagnostics"][i]["line"]);
                 EXPECT_EQ(a["messages"][i]["column"], a["diagnostics"][i]["column"]);
                 EXPECT_EQ(a["messages"][i]["folded"], 0);
             }
         }},
        {"messages: a warning and its name", "POST", "/api/run", source_body(kForLoop), 200,
         [](const json& a) {
             ASSERT_EQ(a["messages"].size(), 1u);
             const json& w = a["messages"][0];
             EXPECT_EQ(w["severity"], "warning");
             EXPECT_EQ(w["code"], "W1");
             EXPECT_EQ(w["name"], "for-step");
             EXPECT_EQ(w["message"], "FOR steps i before the body: the body runs 3 times, with i = 2 to 4");
             EXPECT_EQ(w["line"], 2);
             // The warning points at the loop variable, not at FOR: in "BEGIN FOR i" FOR starts at
             // column 7 and i stands at 11.
             EXPECT_EQ(w["column"], 11);
             EXPECT_EQ(w["anchor"], "w1-for-steps-its-variable-before-the-body");
             EXPECT_EQ(a["run"]["output"], "9\r\n");
         }},
        {"messages: warnings_off", "POST", "/api/trace",
         json{{"source", kForLoop}, {"warnings_off", {"for-step"}}}.dump(), 200,
         [](const json& a) {
             // Compared with an empty array, so the field must be there even when its only warning
             // is switched off; null or a missing field would not do.
             EXPECT_EQ(a["messages"], json::array());
             EXPECT_TRUE(a.contains("trace"));
         }},
        {"messages: LF line ends, fixed by the whole text with CR LF ones", "POST", "/api/compile",
         source_body("PROGRAM p;\nBEGIN END.\n"), 200,
         [](const json& a) {
             ASSERT_EQ(a["messages"].size(), 1u);
             EXPECT_EQ(a["messages"][0]["code"], "W6");
             // One edit replaces the whole text. It runs from 1:1 to 3:1, the position just behind
             // the line end of the second and last line, so that the last line end is converted as
             // well. The \r\n in the raw string are JSON escapes, which the parser turns into the
             // real characters.
             EXPECT_EQ(a["messages"][0]["fixes"],
                       json::parse(R"([{"title": "convert every line end to CR LF", "preferred": true, "edits": [
                           {"line": 1, "column": 1, "end_line": 3, "end_column": 1,
                            "text": "PROGRAM p;\r\nBEGIN END.\r\n"}]}])"));
         }},
        {"examples", "GET", "/api/examples", "", 200,
         [](const json& a) {
             // The examples are searched for by name, so neither their order nor further examples
             // matter. HELLO must come with its source and an empty input, GUESS with the input
             // from its file.
             bool found_hello = false, found_guess = false;
             for (const json& e : a) {
                 found_hello =
                     found_hello || (e["name"] == "HELLO" && e["source"] == example("HELLO.TVS") && e["input"] == "");
                 found_guess = found_guess || (e["name"] == "GUESS" && e["input"] == example("GUESS.in"));
             }
             EXPECT_TRUE(found_hello);
             EXPECT_TRUE(found_guess);
         }},

        // Limits.
        {"source too large", "POST", "/api/compile", source_body(std::string(8 * 1024 + 1, ' ')), 413,
         [](const json& a) { expect_error(a, "at most 8192 (--max-source)"); }},
        {"source at the limit", "POST", "/api/compile", source_body(std::string(8 * 1024, ' ')), 200,
         [](const json& a) { EXPECT_EQ(a["status"], 1); }},
        {"input too large", "POST", "/api/run", source_body(example("HELLO.TVS"), std::string(1025, '1')), 413,
         [](const json& a) { expect_error(a, "at most 1024 (--max-input)"); }},
        {"request body too large", "POST", "/api/compile", std::string(200 * 1024, ' '), 413,
         [](const json& a) { expect_error(a, "larger than this server takes"); }},

        // Mistakes of the client.
        {"malformed JSON", "POST", "/api/compile", "{\"source\": ", 400,
         [](const json& a) { expect_error(a, "not valid JSON"); }},
        {"not an object", "POST", "/api/compile", "[\"PROGRAM p; BEGIN END.\"]", 400,
         [](const json& a) { expect_error(a, "must be a JSON object"); }},
        {"no source", "POST", "/api/run", "{\"input\": \"1\"}", 400,
         [](const json& a) { expect_error(a, "no field 'source'"); }},
        {"source not a string", "POST", "/api/compile", "{\"source\": 5}", 400,
         [](const json& a) { expect_error(a, "'source' must be a string"); }},
        {"input not a string", "POST", "/api/run", "{\"source\": \"\", \"input\": [1]}", 400,
         [](const json& a) { expect_error(a, "'input' must be a string"); }},
        {"name with a path in it", "POST", "/api/compile", "{\"source\": \"\", \"name\": \"../x\"}", 400,
         [](const json& a) { expect_error(a, "'name'"); }},
        {"invalid UTF-8", "POST", "/api/compile", "{\"source\": \"\xFF\"}", 400,
         [](const json& a) { expect_error(a, "not valid JSON"); }},
        {"download of an unknown kind", "POST", "/api/download", "{\"source\": \"\", \"file\": \"EXE\"}", 400,
         [](const json& a) { expect_error(a, "'file'"); }},
        {"no .COM for a broken program", "POST", "/api/download",
         "{\"source\": \"PROGRAM p; BEGIN x = 1; END.\", \"file\": \"COM\"}", 422,
         [](const json& a) { expect_error(a, "has errors"); }},
        {"all_messages not a boolean", "POST", "/api/compile", "{\"source\": \"\", \"all_messages\": \"yes\"}", 400,
         [](const json& a) { expect_error(a, "'all_messages' must be true or false"); }},
        {"warnings_off not an array", "POST", "/api/compile", "{\"source\": \"\", \"warnings_off\": \"for-step\"}", 400,
         [](const json& a) { expect_error(a, "'warnings_off' must be an array of warning names"); }},
        {"warnings_off with a name that is none", "POST", "/api/compile",
         "{\"source\": \"\", \"warnings_off\": [\"for-step\", \"loud\"]}", 400,
         [](const json& a) {
             // The message quotes the name that is wrong, not the valid for-step before it, and
             // then starts the list of names that would do.
             expect_error(a, "'warnings_off' holds \"loud\", which is no warning's name (for-step, ");
         }},
        {"unknown API", "GET", "/api/nothing", "", 404, [](const json& a) { expect_error(a, "/api/nothing"); }},
    };
}

// Sends every row to one server over one client, in order, so a request that was refused or a run
// that was cut off must leave the server fit to answer the next one. The ASSERTs in the loop end
// the whole table, unlike those inside a check.
TEST(PlayApi, TableOfRequests)
{
    PlayServer server(kLimits);
    ASSERT_GT(server.port(), 0) << "tavo-play did not start";
    httplib::Client client = server.client();
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        httplib::Result result =
            std::string(c.method) == "GET" ? client.Get(c.path) : client.Post(c.path, c.body, "application/json");
        // A Result is false only when no response came at all; a 400 or 413 is still a Result that
        // holds, and is compared on the next line.
        ASSERT_TRUE(result) << httplib::to_string(result.error());
        EXPECT_EQ(result->status, c.status) << result->body.substr(0, 500);
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json; charset=utf-8");
        // The last argument turns exceptions off: text that is not JSON gives a discarded value,
        // so the test can fail with the body shown and not with an exception.
        json answer = json::parse(result->body, nullptr, false);
        ASSERT_FALSE(answer.is_discarded()) << result->body.substr(0, 500);
        c.check(answer);
    }
    // Looked at after the whole table, so compilations, runs stopped by a limit and refused
    // requests are covered together.
    EXPECT_TRUE(server.leftovers().empty());
    EXPECT_EQ(server.stop(), 0);
}

// The files: the source as bytes in code page 437, the NAS of the
// compilation, and the .COM that nasm makes of that NAS.
TEST(PlayApi, Downloads)
{
    PlayServer server(kLimits);
    httplib::Client client = server.client();
    const std::string source = "PROGRAM p;\r\nBEGIN WRITELN('\xC3\xA9'); END.\r\n";
    // Fetches one of the files and checks its headers on the way. It returns a string, so it
    // cannot use ASSERT, which needs a void function; when there is no response it records the
    // failure and returns an empty string for the comparison that follows. The kind asked for is
    // also the extension of the file name.
    auto download = [&](const char* file) {
        json body{{"source", source}, {"name", "CAFE"}, {"file", file}};
        httplib::Result r = client.Post("/api/download", body.dump(), "application/json");
        EXPECT_TRUE(r && r->status == 200);
        if (r) {
            EXPECT_EQ(r->get_header_value("Content-Disposition"),
                      std::string("attachment; filename=\"CAFE.") + file + "\"");
        }
        return r ? r->body : std::string();
    };
    // The request holds é as the two UTF-8 bytes C3 A9, and the file must hold it as the single
    // byte 82 of code page 437, with all else unchanged.
    EXPECT_EQ(download("TVS"), "PROGRAM p;\r\nBEGIN WRITELN('\x82'); END.\r\n");

    httplib::Result compiled = client.Post("/api/compile", json{{"source", source}}.dump(), "application/json");
    ASSERT_TRUE(compiled);
    std::string nas = download("NAS");
    EXPECT_TRUE(contains(nas, "'\x82'")); // the byte, where the JSON answer has the character
    // The JSON answer spells the é in two bytes and the file in one. It occurs once in the NAS, so
    // the two sizes differ by exactly 1.
    EXPECT_EQ(play_test::json::parse(compiled->body)["nas"].get<std::string>().size(), nas.size() + 1);

    std::string dir = testing_support::make_temp_dir("tavo-play-com-");
    testing_support::write_file(dir + "/P.NAS", nas);
    // Assembles the downloaded NAS independently, with names relative to the directory it runs in.
    // The -w-label-orphan option silences the warning about a label alone on its line without a
    // colon.
    testing_support::Outcome made =
        testing_support::run({NASM_BINARY, "-f", "bin", "-w-label-orphan", "P.NAS", "-o", "P.COM"}, dir);
    // An EXPECT and not an ASSERT, so that the directory is still removed below when nasm fails.
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(download("COM"), testing_support::read_file(dir + "/P.COM"));
    testing_support::remove_tree(dir);
    EXPECT_TRUE(server.leftovers().empty());
}

// Counting instructions stops an endless program too.
TEST(PlayApi, InstructionLimit)
{
    // The time limit is set far above what 100000 instructions take, and above the 20 seconds
    // checked at the end, so an answer within those 20 seconds means that the count stopped the
    // loop and not the clock.
    PlayServer server({"--max-instructions=100000", "--time-limit=30"});
    httplib::Client client = server.client();
    auto started = std::chrono::steady_clock::now();
    httplib::Result r =
        client.Post("/api/run", source_body("PROGRAM p; VAR x: INTEGER;\r\nBEGIN WHILE 0 == 0 DO x = x + 1; END.\r\n"),
                    "application/json");
    ASSERT_TRUE(r);
    json answer = json::parse(r->body);
    // The answer does not tell the two limits apart: running out of instructions gives the same
    // reason and exit status 6 as running out of time.
    EXPECT_EQ(answer["run"]["reason"], "time limit");
    EXPECT_EQ(answer["run"]["exit_status"], 6);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// The page and CodeMirror come from the server itself.
TEST(PlayApi, ServesThePage)
{
    PlayServer server;
    httplib::Client client = server.client();
    // A sample from each place the page loads from: the page itself, its script and style sheet,
    // and CodeMirror's core and addons.
    for (const char* path : {"/", "/js/app.js", "/play.css", "/codemirror/lib/codemirror.js",
                             "/codemirror/addon/mode/simple.js", "/codemirror/addon/fold/foldcode.js"}) {
        SCOPED_TRACE(path);
        httplib::Result r = client.Get(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        EXPECT_FALSE(r->body.empty());
    }
    httplib::Result outside = client.Get("/../../../etc/passwd");
    ASSERT_TRUE(outside);
    // The server has to answer a path that climbs out of its directories, but which refusal it
    // picks is left open; only a 200 would be wrong.
    EXPECT_NE(outside->status, 200);
    EXPECT_EQ(client.Get("/js/app.js")->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
}

} // namespace
