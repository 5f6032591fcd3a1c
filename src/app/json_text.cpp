#include "app/json_text.h"

#include <algorithm>

namespace nmw {

namespace {

constexpr const char* kLineEnd = "\r\n";

std::string scalarText(const nlohmann::ordered_json& value)
{
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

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

} // namespace

std::string formatJsonText(const nlohmann::ordered_json& value, int indent)
{
    std::string out;
    append(out, value, 0, std::max(indent, 0));
    return out;
}

bool holdsNoJsonValue(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

} // namespace nmw
