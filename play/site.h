// What tavo-play answers: the page's files and the API, for the names of
// this server only, with the same safety headers on every answer.
//
// The Host field is checked because a server on this machine is reachable
// from any page the browser shows: a page of another site whose name it
// makes resolve to 127.0.0.1 (DNS rebinding) could otherwise read the
// answers. Such a request names the other site, never an address or this
// machine, so the names taken are: IP addresses (as typed), localhost,
// this machine's name and the names given with --allow-host.
#pragma once

#include <string>
#include <vector>

#include "api.h"
#include "http_server.h"
#include "static_files.h"

namespace play {

// Allows no framing of the page by other sites (clickjacking) and loads
// nothing from elsewhere. deploy/nginx/tavo-play.conf sends the same.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; object-src 'none'; "
    "base-uri 'none'; frame-ancestors 'none'";

class Site {
public:
    Site(const Settings& settings, const StaticFiles& files, Api& api);
    void handle(HttpRequest request, Reply reply);
    // The server's own refusal of a request (see HttpServer).
    HttpResponse refusal(int status, const std::string& why) const;

private:
    bool is_ours(const std::string& host) const;
    void serve_file(const HttpRequest& request, const std::string& path, HttpResponse& res) const;

    const Settings& settings_;
    const StaticFiles& files_;
    Api& api_;
    std::vector<std::string> names_; // lower case
};

// Adds the safety headers to an answer.
void add_safety_headers(HttpResponse& res);

} // namespace play
