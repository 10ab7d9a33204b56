// The same server on GNU libmicrohttpd in epoll mode with a pool of
// threads (each its own epoll set): POST /api/echo reads the body (its
// bytes are counted, not kept: over 1 MiB is 413) and answers a fixed JSON;
// GET /file answers the file given on the command line (held in memory).
// The library's own limits: connections at once and from one address, an
// inactivity timeout, the memory of a connection (which bounds its header).
//
//     mhd_server PORT THREADS FILE
#include <microhttpd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

constexpr char kEcho[] = "{\"echo\":\"ok\"}";
constexpr uint64_t kBodyLimit = 1 << 20;

std::string file_text;
MHD_Response* echo_answer;
MHD_Response* file_answer;
MHD_Response* not_found;
MHD_Response* too_large;

struct Upload {
    uint64_t bytes = 0;
};

MHD_Result answer(void*, MHD_Connection* connection, const char* url, const char* method, const char*, const char* data,
                  size_t* data_size, void** state)
{
    const bool echo = std::strcmp(method, "POST") == 0 && std::strcmp(url, "/api/echo") == 0;
    if (echo) {
        if (*state == nullptr) {
            *state = new Upload;
            return MHD_YES;
        }
        auto* upload = static_cast<Upload*>(*state);
        if (*data_size != 0) {
            (void)data;
            upload->bytes += *data_size;
            *data_size = 0;
            return MHD_YES;
        }
        return MHD_queue_response(connection, upload->bytes > kBodyLimit ? MHD_HTTP_CONTENT_TOO_LARGE : MHD_HTTP_OK,
                                  upload->bytes > kBodyLimit ? too_large : echo_answer);
    }
    if (std::strcmp(method, "GET") == 0 && std::strcmp(url, "/file") == 0)
        return MHD_queue_response(connection, MHD_HTTP_OK, file_answer);
    return MHD_queue_response(connection, MHD_HTTP_NOT_FOUND, not_found);
}

void finished(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode)
{
    delete static_cast<Upload*>(*state);
    *state = nullptr;
}

MHD_Response* fixed(const char* text, std::size_t size, const char* type)
{
    MHD_Response* r = MHD_create_response_from_buffer(size, const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mhd_server PORT THREADS FILE\n");
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    file_text.assign(std::istreambuf_iterator<char>(in), {});
    echo_answer = fixed(kEcho, std::strlen(kEcho), "application/json");
    file_answer = fixed(file_text.data(), file_text.size(), "text/html");
    not_found = fixed("{}", 2, "application/json");
    too_large = fixed("{}", 2, "application/json");
    const unsigned threads = std::max(1, std::atoi(argv[2]));
    MHD_Daemon* daemon = MHD_start_daemon(MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ERROR_LOG,
                                          static_cast<uint16_t>(std::atoi(argv[1])), nullptr, nullptr, &answer, nullptr,
                                          MHD_OPTION_THREAD_POOL_SIZE, threads, MHD_OPTION_CONNECTION_LIMIT, 10000u,
                                          MHD_OPTION_PER_IP_CONNECTION_LIMIT, 2000u, MHD_OPTION_CONNECTION_TIMEOUT, 10u,
                                          MHD_OPTION_NOTIFY_COMPLETED, &finished, nullptr, MHD_OPTION_END);
    if (daemon == nullptr) {
        std::fprintf(stderr, "mhd_server: the daemon did not start\n");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
