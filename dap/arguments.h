// The fields of a request's arguments, read leniently: a field that is
// missing, or of another kind than it should be, reads as the default given,
// so that a client's mistake in a field never ends the request in an
// exception (the handler then says what is wrong where that matters).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace tavodap {

inline long long integer_field(const nlohmann::json& object, const char* name, long long otherwise = 0)
{
    const auto field = object.find(name);
    return object.is_object() && field != object.end() && field->is_number_integer() ? field->get<long long>()
                                                                                     : otherwise;
}

inline std::string text_field(const nlohmann::json& object, const char* name, const std::string& otherwise = "")
{
    const auto field = object.find(name);
    return object.is_object() && field != object.end() && field->is_string() ? field->get<std::string>() : otherwise;
}

inline bool flag_field(const nlohmann::json& object, const char* name)
{
    const auto field = object.find(name);
    return object.is_object() && field != object.end() && field->is_boolean() && field->get<bool>();
}

inline bool has_integer(const nlohmann::json& object, const char* name)
{
    const auto field = object.find(name);
    return object.is_object() && field != object.end() && field->is_number_integer();
}

} // namespace tavodap
