#pragma once

// Items and helpers for the renaming-method tests: items are built in memory (the methods never
// touch the file system), each with its new name set and status OK, as a run starts them.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/batch_method.h"
#include "engine/ren_info.h"

namespace nmw::test {

class TTestItems
{
public:
    // Files unless isFile is false; every new name starts as the name itself.
    explicit TTestItems(const std::vector<std::string>& names, bool isFile = true);

    TRenInfoList& list() { return list_; }
    TRenInfo& operator[](std::size_t i) { return *owned_[i]; }
    std::vector<std::string> newNames() const;
    std::vector<int> codes() const;

private:
    std::vector<std::unique_ptr<TRenInfo>> owned_;
    TRenInfoList list_;
};

// The new names after one run of method over files with these names.
std::vector<std::string> RunMethod(TBatchMethod& method, const std::vector<std::string>& names,
                                   bool isFile = true);
// The same for one file.
std::string RunMethod(TBatchMethod& method, const std::string& name, bool isFile = true);

// A condition on the new name: "contains" the pattern.
void SetContainsCondition(TBatchMethod& method, std::string_view pattern);

// The older key:"value" text of values, as method-list files hold it.
std::string LegacyTextOf(const TKeyValueSettings& values);

// Saves method in both forms, loads each into a fresh method of the same kind, and checks that
// saving that again gives the same JSON object and the same key=value pairs.
void ExpectRoundTrips(const TBatchMethod& method);

// ---------------------------------------------------------------------------------------------

namespace detail {

inline void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

} // namespace detail

inline TTestItems::TTestItems(const std::vector<std::string>& names, bool isFile)
{
    for (const std::string& name : names) {
        auto item = std::make_unique<TRenInfo>("/nonexistent-folder/" + name, isFile);
        item->NewName = name;
        item->SetErrorCode(kErrOk);
        list_.push_back(item.get());
        owned_.push_back(std::move(item));
    }
}

inline std::vector<std::string> TTestItems::newNames() const
{
    std::vector<std::string> names;
    for (const auto& item : owned_)
        names.push_back(item->NewName);
    return names;
}

inline std::vector<int> TTestItems::codes() const
{
    std::vector<int> codes;
    for (const auto& item : owned_)
        codes.push_back(item->ErrorCode);
    return codes;
}

inline std::vector<std::string> RunMethod(TBatchMethod& method,
                                          const std::vector<std::string>& names, bool isFile)
{
    TTestItems items(names, isFile);
    method.Execute(items.list(), false);
    return items.newNames();
}

inline std::string RunMethod(TBatchMethod& method, const std::string& name, bool isFile)
{
    return RunMethod(method, std::vector<std::string>{name}, isFile).front();
}

inline void SetContainsCondition(TBatchMethod& method, std::string_view pattern)
{
    method.Condition.Field = TConditionField::newname;
    method.Condition.SetMatch(TConditionMatchType::contains);
    method.Condition.SetPattern(pattern);
    method.Condition.SetActive(true);
}

inline std::string LegacyTextOf(const TKeyValueSettings& values)
{
    std::string text;
    for (const auto& [name, value] : values) {
        std::string escaped = value;
        detail::replaceAll(escaped, "\"", "$?$34$:$");
        detail::replaceAll(escaped, ";", "$?$59$:$");
        text += name + ":\"" + escaped + "\";";
    }
    return text;
}

inline void ExpectRoundTrips(const TBatchMethod& method)
{
    const nlohmann::ordered_json json = method.SaveToJson();
    const std::unique_ptr<TBatchMethod> fromJson = CreateMethod(method.MethodName());
    ASSERT_NE(fromJson, nullptr);
    fromJson->LoadFromJson(nlohmann::ordered_json::parse(json.dump()));
    EXPECT_EQ(fromJson->SaveToJson().dump(), json.dump());

    TKeyValueSettings values;
    method.SaveToStrings(values);
    const std::unique_ptr<TBatchMethod> fromLegacy = CreateMethod(method.MethodName());
    fromLegacy->LoadLegacy(LegacyTextOf(values));
    TKeyValueSettings again;
    fromLegacy->SaveToStrings(again);
    EXPECT_EQ(again, values);
}

} // namespace nmw::test
