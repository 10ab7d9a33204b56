/*
 * Checks the characters of a value first, then has the C library convert it and requires that the
 * whole text was used: "1-2" passes the first check and fails the second.
 */
#include "option_values.h"

#include <cerrno>
#include <cstdlib>

namespace tavorun {

bool parse_seconds(const std::string& text, double& value, bool& too_large)
{
    too_large = false;
    if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos ||
        (text[0] != '.' && (text[0] < '0' || text[0] > '9')))
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    if (*end != 0)
        return false;
    // "1e-400" underflows; left at 0 it would mean no limit.
    if (errno == ERANGE && value < 1)
        value = 1e-9;
    too_large = value > kMaxSeconds;
    return !too_large;
}

bool parse_count(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoull(text.c_str(), &end, 10);
    return *end == 0 && errno == 0;
}

} // namespace tavorun
