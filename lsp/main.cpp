// tavo-lsp: the TAVO compiler's messages, names and help in any editor that
// speaks the Language Server Protocol, over standard input and output.

#include "channel.h"
#include "server.h"

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char USAGE[] = "usage: tavo-lsp [--help | --version]\n"
                     "A Language Server Protocol server (version 3.17) for TAVO sources: it reads\n"
                     "JSON-RPC messages on standard input and answers on standard output. Editors\n"
                     "start it themselves; see the TAVO documentation on editor support.\n"
                     "\n"
                     "It serves diagnostics (the compiler's messages as you type), hover, go to\n"
                     "definition, references, document highlight, rename, document symbols,\n"
                     "completion and semantic tokens. It reads and writes no files.\n"
                     "\n"
                     "exit status: 0 after the shutdown request and the exit notification;\n"
                     "1 when the input ends or exit comes without shutdown; 2 usage.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::puts("tavo-lsp " TAVO_VERSION);
        return 0;
    }
    // Editors pass options of their own (VS Code: --stdio); they change nothing.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stdio") != 0) {
            std::fprintf(stderr, "tavo-lsp: unknown option %s\n%s", argv[i], USAGE);
            return 2;
        }
    }
    // A client that closes its end must not end the server by a signal: the
    // failed write says so and the server ends with status 1.
    std::signal(SIGPIPE, SIG_IGN);
    tavo::lsp::Channel channel(0, 1);
    return tavo::lsp::Server(channel).run();
}
