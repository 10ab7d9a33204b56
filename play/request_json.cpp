#include "request_json.h"

#include <utility>

namespace play {

namespace {

using json = nlohmann::json;

// Keeps the top-level value and, in an object, each field's value; a
// nested array or object becomes an empty one, and what is inside it is
// only counted.
class TopLevel : public nlohmann::json_sax<json> {
public:
    json value;
    std::string error;

    bool null() override { return put(json(nullptr)); }
    bool boolean(bool v) override { return put(json(v)); }
    bool number_integer(number_integer_t v) override { return put(json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return put(json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return put(json(v)); }
    bool string(string_t& v) override { return put(json(std::move(v))); }
    bool binary(binary_t&) override { return put(json()); }
    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& name) override
    {
        if (depth_ == 1)
            key_ = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        // "[json.exception.parse_error.101] parse error at ...": the text after the tag.
        const std::string what = e.what();
        const std::size_t end_of_tag = what.find("] ");
        error = end_of_tag == std::string::npos ? what : what.substr(end_of_tag + 2);
        return false;
    }

private:
    bool put(json v)
    {
        if (depth_ == 0)
            value = std::move(v);
        else if (depth_ == 1 && value.is_object())
            value[key_] = std::move(v);
        return true;
    }
    bool open(json empty)
    {
        if (depth_ == kDeepestNesting) {
            error = "it is nested more than " + std::to_string(kDeepestNesting) + " deep";
            return false;
        }
        put(std::move(empty));
        ++depth_;
        return true;
    }
    bool close()
    {
        --depth_;
        return true;
    }

    int depth_ = 0;
    std::string key_;
};

} // namespace

std::optional<json> read_json_body(const std::string& text, std::string& error)
{
    TopLevel reader;
    if (!json::sax_parse(text, &reader)) {
        error = reader.error.empty() ? "it cannot be read" : reader.error;
        return std::nullopt;
    }
    return std::move(reader.value);
}

} // namespace play
