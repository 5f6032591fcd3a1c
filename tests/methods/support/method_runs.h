#pragma once

// Short ways to run a renaming method in a test and to check its two stored forms. Items come
// from tests/support/method_items.h: a name ending in "/" is a folder.

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "items/ren_info.h"
#include "support/method_items.h"

namespace nmw::test {

// The new names after one run of method over items with these names.
inline std::vector<std::string> RunMethod(TBatchMethod& method,
                                          std::initializer_list<std::string_view> names)
{
    TTestItems items(names);
    method.Execute(items.list(), false);
    return items.newNames();
}

inline std::string RunMethod(TBatchMethod& method, std::string_view name)
{
    return RunMethod(method, {name}).front();
}

// A condition on the new name: it must contain pattern.
inline void SetContainsCondition(TBatchMethod& method, std::string_view pattern)
{
    method.Condition.Field = TConditionField::newname;
    method.Condition.SetMatch(TConditionMatchType::contains);
    method.Condition.SetPattern(pattern);
    method.Condition.SetActive(true);
}

// The older key:"value" text of values, as method-list files hold it.
inline std::string LegacyTextOf(const TKeyValueSettings& values)
{
    const auto escape = [](std::string_view value) {
        std::string escaped;
        for (const char c : value) {
            if (c == '"')
                escaped += "$?$34$:$";
            else if (c == ';')
                escaped += "$?$59$:$";
            else
                escaped += c;
        }
        return escaped;
    };
    std::string text;
    for (const auto& [name, value] : values)
        text += name + ":\"" + escape(value) + "\";";
    return text;
}

// Saves method in both forms, loads each into a fresh method of the same kind, and expects that
// saving that again gives the same JSON object and the same key=value pairs.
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
