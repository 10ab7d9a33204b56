// Runs the fuzz target's checks once on each file given, or on each file in
// each folder given, every one also behind the padding that puts the end of
// the read buffer inside it: the corpus replay of the test suite, built
// with any compiler (the sanitizer build among them) and without libFuzzer.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "checks.h"
#include "in_process.h"

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        if (fs::is_directory(argv[i])) {
            for (const auto& entry : fs::recursive_directory_iterator(argv[i]))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            inputs.emplace_back(argv[i]);
        }
    }
    silence_console();
    checks_setup();
    int failed = 0;
    for (const fs::path& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 2;
        }
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string bad = check_source(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 1);
        if (!bad.empty()) {
            std::fprintf(stderr, "%s: %s", path.c_str(), bad.c_str());
            ++failed;
        }
    }
    std::fprintf(stderr, "replayed %zu inputs, %d failed\n", inputs.size(), failed);
    return inputs.empty() ? 2 : failed ? 1 : 0;
}
