#pragma once

// A renaming method: one configurable step of a batch. Every method has a description, an active
// flag and a condition; it runs over the items the batch runner hands it and changes their new
// names (or times, or folders), never the file system. Methods persist as JSON objects and are
// read from the older key:"value" form of earlier method-list files.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "items/method_condition.h"

namespace nmw {

class TRenInfo;

// The items one method run works on, in list order (pair followers are not among them).
using TRenInfoList = std::vector<TRenInfo*>;

// The name=value pairs of one method of the older key:"value" form.
using TKeyValueSettings = std::map<std::string, std::string>;

// The part of a name a method works on.
enum class TApplyTo : std::uint8_t {
    name = 0,
    extension = 1,
    nameandextension = 2,
};

// "name", "extension", "nameandextension"; another value throws "Unknown ApplyTo (%d)".
std::string ApplyToToText(TApplyTo value);
// Case is ignored and "" gives name; another word throws "ApplyTo not recognized (%s)" with the
// lower-cased text.
TApplyTo ApplyToFromText(std::string_view text);

class TBatchMethod
{
public:
    TBatchMethod() = default;
    virtual ~TBatchMethod() = default;
    TBatchMethod(const TBatchMethod&) = delete;
    TBatchMethod& operator=(const TBatchMethod&) = delete;

    std::string Description;
    bool Active = true;
    TBatchMethodCondition Condition;

    // The kind's translated display name: the resource string "lang.methodname_" followed by the
    // identifier. Defined in method_index.cpp, beside the index that lists these names.
    virtual std::string Caption() const;
    // The kind's identifier ("newname", "replace", ...), written as "methodname".
    virtual std::string MethodName() const = 0;

    // Applies the method when it is active and there is at least one item.
    void Execute(TRenInfoList& items, bool testOnly);

    // Reads the common keys; overrides call this first, then read their own keys.
    virtual void LoadFromJson(const nlohmann::ordered_json& object);
    // The common keys ("methodname", "description" when set, "active", "condition" when active);
    // overrides call this first, then append their own keys.
    virtual nlohmann::ordered_json SaveToJson() const;

    // One method of the older form: its description and active flag, then LoadFromStrings.
    void LoadLegacy(std::string_view text);
    virtual void LoadFromStrings(const TKeyValueSettings& values) = 0;
    virtual void SaveToStrings(TKeyValueSettings& values) const = 0;

    // CR becomes "$?$13$:$" and LF "$?$10$:$", and back: multi-line values of the older form.
    static std::string EscapeLineBreaks(std::string_view text);
    static std::string UnescapeLineBreaks(std::string_view text);
    // The text of every element of a JSON array (nothing for a missing one or a value that is no
    // array), and back. Throws std::runtime_error for an element that is not a text.
    static std::vector<std::string> JsonArrayToStrings(const nlohmann::ordered_json* array);
    static nlohmann::ordered_json StringsToJsonArray(const std::vector<std::string>& lines);

protected:
    virtual void Apply(TRenInfoList& items, bool testOnly) = 0;
};

// Parses one text of the older form, a run of name:"value"; entries in which a double quote is
// written "$?$34$:$" and a semicolon "$?$59$:$". Empty values are not stored; a later entry with
// the same name replaces an earlier one.
TKeyValueSettings ReadKeyValueSettings(std::string_view text);

} // namespace nmw
