/*
 * Decides how a request is answered. handle() checks the Host field first, then decodes the path
 * and passes it to the API or to the page's files; a failed step ends in an error answer. Its
 * answers go through one wrapper that adds the safety headers, and refusal() adds them for itself.
 * The settings, the files and the API are held by reference and must outlive the Site.
 */
#include "site.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "api_parts.h"

namespace play {

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "name", "name:port", "1.2.3.4:port", "[::1]:port": the name, lower case
// and without a final dot, or the address; empty when it is not one.
std::string name_in(const std::string& host)
{
    std::string name;
    if (!host.empty() && host.front() == '[') {
        const std::size_t end = host.find(']');
        if (end == std::string::npos)
            return "";
        // The brackets stay on, as they tell is_address() that this is IPv6: "[::1]:8080" gives
        // "[::1]".
        name = host.substr(0, end + 1);
    } else {
        name = host.substr(0, host.find(':'));
    }
    name = lower(name);
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    return name;
}

bool is_address(const std::string& name)
{
    unsigned char bytes[16];
    if (name.size() > 2 && name.front() == '[' && name.back() == ']')
        return inet_pton(AF_INET6, name.substr(1, name.size() - 2).c_str(), bytes) == 1;
    return inet_pton(AF_INET, name.c_str(), bytes) == 1;
}

std::string this_machine()
{
    // One byte less than the zeroed array is offered, so the name ends in a zero even if it is cut
    // short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    return lower(name);
}

} // namespace

void add_safety_headers(HttpResponse& res)
{
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Content-Security-Policy", kContentSecurityPolicy);
}

Site::Site(const Settings& settings, const StaticFiles& files, Api& api) : settings_(settings), files_(files), api_(api)
{
    names_ = {"localhost", this_machine()};
    for (const std::string& name : settings.allowed_hosts)
        names_.push_back(lower(name));
}

bool Site::is_ours(const std::string& host) const
{
    const std::string name = name_in(host);
    // Needed before the search too: names_ holds an empty entry when the machine's name could not
    // be read.
    if (name.empty())
        return false;
    if (is_address(name))
        return true;
    const std::string localhost = ".localhost";
    // "app.localhost" passes, a bare ".localhost" does not, as something must stand before the
    // suffix.
    if (name.size() > localhost.size() &&
        name.compare(name.size() - localhost.size(), localhost.size(), localhost) == 0)
        return true;
    return std::find(names_.begin(), names_.end(), name) != names_.end();
}

HttpResponse Site::refusal(int status, const std::string& why) const
{
    HttpResponse res;
    // A 413 gets the source limit as its text, unless its reason names --max-memory: then another
    // limit was met and the reason is kept.
    answer_error(res, status,
                 status == 413 && why.find("--max-memory") == std::string::npos
                     ? "the request is larger than this server takes (--max-source is " +
                           std::to_string(settings_.max_source) + " bytes)"
                     : why);
    add_safety_headers(res);
    return res;
}

void Site::serve_file(const HttpRequest& request, const std::string& path, HttpResponse& res) const
{
    if (request.method != "GET" && request.method != "HEAD") {
        res.set_header("Allow", "GET, HEAD");
        answer_error(res, 405, "the page's files are read with GET");
        return;
    }
    std::optional<StaticFile> file = files_.find(path);
    if (!file) {
        answer_error(res, 404, "there is nothing at " + path);
        return;
    }
    res.set_header("Accept-Ranges", "none");
    res.set_content(std::move(file->content), file->type);
    res.head = request.method == "HEAD";
}

void Site::handle(HttpRequest request, Reply reply)
{
    Reply safe_reply = [reply](HttpResponse res) {
        add_safety_headers(res);
        reply(std::move(res));
    };
    HttpResponse res;
    // Version 11 is HTTP/1.1, which requires the field; an older request may go without it and
    // skips the name check below.
    if (request.host.empty() && request.version >= 11) {
        answer_error(res, 400, "the request has no Host field");
        return safe_reply(std::move(res));
    }
    if (!request.host.empty() && !is_ours(request.host)) {
        answer_error(res, 421,
                     "this server does not answer for '" + request.host +
                         "': it takes this machine's names and addresses and those given with --allow-host");
        return safe_reply(std::move(res));
    }
    std::string path;
    if (!decode_path(request.target, path)) {
        answer_error(res, 404, "there is nothing at " + request.target);
        return safe_reply(std::move(res));
    }
    // The decoded path is compared, so "/%61pi/" counts as "/api/" too. `path` is a separate
    // string, so it stays valid when the request is moved.
    if (path.compare(0, 5, "/api/") == 0)
        return api_.serve(path, std::move(request), std::move(safe_reply));
    serve_file(request, path, res);
    safe_reply(std::move(res));
}

} // namespace play
