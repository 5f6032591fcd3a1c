/*
 * Supplies the part of a renaming method that does not depend on its kind. Execute decides whether
 * to run and hands over to the derived Apply, while the JSON functions carry the common settings
 * that derived classes extend. An older-form text goes through LoadLegacy, which has
 * ReadKeyValueSettings split it into a map, takes the common entries from it and passes the whole
 * map to the derived LoadFromStrings.
 */
#include "methods/batch_method.h"

#include <stdexcept>

#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "items/batch_state.h"

namespace nmw {

namespace {

// Every occurrence of From, left to right.
void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    text = ReplaceTextOccurrence(text, from, to, true, 0);
}

} // namespace

std::string ApplyToToText(TApplyTo value)
{
    switch (value) {
    case TApplyTo::name:
        return "name";
    case TApplyTo::extension:
        return "extension";
    case TApplyTo::nameandextension:
        return "nameandextension";
    }
    // Reached only by a value cast from a number outside the enumeration.
    throw std::runtime_error("Unknown ApplyTo (" + std::to_string(static_cast<int>(value)) + ")");
}

TApplyTo ApplyToFromText(std::string_view text)
{
    const std::string lower = asciiLower(text);
    if (lower.empty() || lower == "name")
        return TApplyTo::name;
    if (lower == "extension")
        return TApplyTo::extension;
    if (lower == "nameandextension")
        return TApplyTo::nameandextension;
    throw std::runtime_error("ApplyTo not recognized (" + lower + ")");
}

void TBatchMethod::Execute(TRenInfoList& items, bool testOnly)
{
    if (!Active || items.empty())
        return;
    // Counters that skip unchecked items count in this list, whose positions are the item
    // indexes the method gives its tags.
    const TMethodItemListScope published(items);
    // The scope object above needs its name: an unnamed temporary would be destroyed before this
    // call starts.
    Apply(items, testOnly);
}

void TBatchMethod::LoadFromJson(const nlohmann::ordered_json& object)
{
    // A missing key gives the default, but a value of a type that does not convert makes value()
    // throw. A condition that is not an object is skipped without an error.
    Description = object.value("description", std::string());
    Active = object.value("active", true);
    if (const auto it = object.find("condition"); it != object.end() && it->is_object())
        Condition.LoadFromJson(*it);
}

nlohmann::ordered_json TBatchMethod::SaveToJson() const
{
    // ordered_json keeps insertion order, so "methodname" stays in front and the keys a derived
    // class adds follow the common ones.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["methodname"] = MethodName();
    if (!Description.empty())
        object["description"] = Description;
    object["active"] = Active;
    if (Condition.Active())
        object["condition"] = Condition.SaveToJson();
    return object;
}

void TBatchMethod::LoadLegacy(std::string_view text)
{
    const TKeyValueSettings values = ReadKeyValueSettings(text);
    const auto description = values.find("methoddescription");
    Description = description == values.end() ? std::string() : description->second;
    const auto active = values.find("active");
    // A missing entry means active. Text other than "1", such as "0" or "true", switches the
    // method off.
    Active = active == values.end() || active->second.empty() || active->second == "1";
    LoadFromStrings(values);
}

std::string TBatchMethod::EscapeLineBreaks(std::string_view text)
{
    std::string result(text);
    // Neither marker contains a line break, so the second replacement cannot touch the first one's
    // result: CR LF becomes "$?$13$:$$?$10$:$".
    replaceAll(result, "\r", "$?$13$:$");
    replaceAll(result, "\n", "$?$10$:$");
    return result;
}

std::string TBatchMethod::UnescapeLineBreaks(std::string_view text)
{
    std::string result(text);
    replaceAll(result, "$?$13$:$", "\r");
    replaceAll(result, "$?$10$:$", "\n");
    return result;
}

std::vector<std::string> TBatchMethod::JsonArrayToStrings(const nlohmann::ordered_json* array)
{
    std::vector<std::string> lines;
    if (array == nullptr || !array->is_array())
        return lines;
    lines.reserve(array->size());
    for (const auto& element : *array) {
        // Refused like any other value of the wrong type: taken as its JSON text, [1, 2] would
        // load as the lines "1" and "2" and be written back as texts.
        if (!element.is_string())
            throw std::runtime_error(std::string("A list of lines holds a ") + element.type_name() +
                                     " where a text is expected");
        lines.push_back(element.get<std::string>());
    }
    return lines;
}

nlohmann::ordered_json TBatchMethod::StringsToJsonArray(const std::vector<std::string>& lines)
{
    // Starting from an explicit array makes an empty list come out as [] and not as null.
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const auto& line : lines)
        array.push_back(line);
    return array;
}

TKeyValueSettings ReadKeyValueSettings(std::string_view text)
{
    TKeyValueSettings values;
    // The marks around a value, :" and ";, already take four characters, so a text this short has
    // no room for a value.
    if (text.size() <= 4)
        return values;
    std::size_t p = 0;
    while (p < text.size()) {
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r' ||
                                   text[p] == '\n'))
            ++p;
        const std::size_t colon = text.find(":\"", p);
        if (colon == std::string_view::npos)
            break;
        const std::size_t valueStart = colon + 2;
        // The first quote followed by a semicolon ends the value, so that pair can occur inside a
        // value only in its escaped form.
        const std::size_t close = text.find("\";", valueStart);
        if (close == std::string_view::npos) {
            // No closing quote: look for the next name after this colon.
            p = colon + 1;
            continue;
        }
        std::string name(text.substr(p, colon - p));
        std::string value(text.substr(valueStart, close - valueStart));
        if (!value.empty()) {
            // Decoded only after the end of the value is known; decoding the whole text first
            // would let a restored quote and semicolon cut the value short. For example,
            // a$?$34$:$$?$59$:$b becomes a";b.
            replaceAll(value, "$?$34$:$", "\"");
            replaceAll(value, "$?$59$:$", ";");
            // Skipping empty values also means that a later empty entry does not erase an earlier
            // one: a:"1";a:""; leaves a as "1".
            values[std::move(name)] = std::move(value);
        }
        p = close + 2;
    }
    return values;
}

} // namespace nmw
