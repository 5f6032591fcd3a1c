/*
 * Turns JSON text into a tree and a tree back into text. On the way in, parseJsonText runs the
 * library's SAX parser into a builder that counts open objects and arrays and stops the parse once
 * the nesting passes kMaxJsonDepth; syntax errors leave through rethrowJsonError. On the way out,
 * formatJsonText starts a recursive writer that lays out objects and arrays itself and leaves
 * names and scalars to the library's dump. The writer goes one call deeper per level.
 */
#include "app/json_text.h"

#include <algorithm>

namespace nmw {

namespace {

constexpr const char* kLineEnd = "\r\n";

// The replace handler matters: with the default strict one, dump throws on a string that is not
// valid UTF-8.
std::string scalarText(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Writes no indent before the value's first character, because the caller has already done so.
// With depth 1 and step 2, members stand at 4 spaces and the closing bracket at 2.
void append(std::string& out, const nlohmann::ordered_json& value, int depth, int step)
{
    const std::string indent(static_cast<std::size_t>((depth + 1) * step), ' ');
    const std::string closingIndent(static_cast<std::size_t>(depth * step), ' ');
    if (value.is_object()) {
        if (value.empty()) {
            out += "{}";
            return;
        }
        out += "{";
        out += kLineEnd;
        bool first = true;
        for (const auto& [name, member] : value.items()) {
            if (!first) {
                out += ",";
                out += kLineEnd;
            }
            first = false;
            out += indent;
            // Wrapping the name as a JSON string lets dump add the quotes and escapes.
            out += scalarText(nlohmann::ordered_json(name));
            out += " : ";
            append(out, member, depth + 1, step);
        }
        out += kLineEnd;
        out += closingIndent;
        out += "}";
    } else if (value.is_array()) {
        if (value.empty()) {
            out += "[]";
            return;
        }
        out += "[";
        out += kLineEnd;
        bool first = true;
        for (const auto& element : value) {
            if (!first) {
                out += ",";
                out += kLineEnd;
            }
            first = false;
            out += indent;
            append(out, element, depth + 1, step);
        }
        out += kLineEnd;
        out += closingIndent;
        out += "]";
    } else {
        out += scalarText(value);
    }
}

// The library's tree builder with a depth count in front of it.
class TDepthLimitedBuilder
{
public:
    using TJson = nlohmann::ordered_json;

    explicit TDepthLimitedBuilder(TJson& root) : builder_(root) {}

    bool null() { return builder_.null(); }
    bool boolean(bool value) { return builder_.boolean(value); }
    bool number_integer(TJson::number_integer_t value) { return builder_.number_integer(value); }
    bool number_unsigned(TJson::number_unsigned_t value)
    {
        return builder_.number_unsigned(value);
    }
    bool number_float(TJson::number_float_t value, const TJson::string_t& text)
    {
        return builder_.number_float(value, text);
    }
    bool string(TJson::string_t& value) { return builder_.string(value); }
    bool binary(TJson::binary_t& value) { return builder_.binary(value); }
    bool key(TJson::string_t& value) { return builder_.key(value); }
    bool start_object(std::size_t size) { return enter() && builder_.start_object(size); }
    bool end_object()
    {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t size) { return enter() && builder_.start_array(size); }
    bool end_array()
    {
        --depth_;
        return builder_.end_array();
    }
    [[noreturn]] bool parse_error(std::size_t, const std::string&,
                                  const nlohmann::detail::exception& error)
    {
        rethrowJsonError(error);
    }

    bool tooDeep() const { return tooDeep_; }

private:
    // Runs before the library's builder sees the new level, so a refused level is never built. 128
    // open levels pass; the 129th sets the flag and returns false, which ends the parse, so no
    // later call overwrites the flag.
    bool enter()
    {
        tooDeep_ = ++depth_ > kMaxJsonDepth;
        return !tooDeep_;
    }

    nlohmann::detail::json_sax_dom_parser<TJson> builder_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

} // namespace

EJsonTooDeep::EJsonTooDeep()
    : std::runtime_error("The JSON text is nested more than " + std::to_string(kMaxJsonDepth) +
                         " levels deep")
{
}

nlohmann::ordered_json parseJsonText(std::string_view bytes)
{
    nlohmann::ordered_json root;
    TDepthLimitedBuilder builder(root);
    // Syntax errors leave as exceptions. A false result means a handler refused to go on, and the
    // flag tells that the depth limit was the reason.
    if (!nlohmann::ordered_json::sax_parse(bytes, &builder) && builder.tooDeep())
        throw EJsonTooDeep();
    return root;
}

std::string formatJsonText(const nlohmann::ordered_json& value, int indent)
{
    std::string out;
    // A negative indent would turn into a huge string length in append's conversion to size_t,
    // hence the floor of 0.
    append(out, value, 0, std::max(indent, 0));
    return out;
}

void rethrowJsonError(const nlohmann::detail::exception& error)
{
    using TJson = nlohmann::ordered_json;
    if (const auto* parse = dynamic_cast<const TJson::parse_error*>(&error))
        throw *parse;
    if (const auto* range = dynamic_cast<const TJson::out_of_range*>(&error))
        throw *range;
    throw std::runtime_error(error.what());
}

bool holdsNoJsonValue(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace nmw
