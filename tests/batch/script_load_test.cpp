/*
 * Checks how an answer about scripts changes a list of methods, and how an active script is
 * detected. The answer is applied to the list in place, so each case starts from a new one.
 */
#include "batch/script_load.h"

#include <gtest/gtest.h>

#include "methods/method_index.h"

namespace nmw {
namespace {

// A list of: an active script, an inactive script, a replace method.
TOwnedMethods mixedList()
{
    TOwnedMethods methods;
    methods.push_back(CreateMethod("script"));
    methods.push_back(CreateMethod("script"));
    methods.back()->Active = false;
    methods.push_back(CreateMethod("replace"));
    return methods;
}

TEST(ScriptLoad, ScriptMethodsFollowTheAnswer)
{
    struct Case
    {
        TScriptLoadAnswer answer;
        std::vector<std::string> names;
        std::vector<bool> active;
    };
    // Active leaves the flags alone, so the second script stays off. Inactive switches off scripts
    // only, and Skip removes both scripts, active or not.
    const Case cases[] = {
        {TScriptLoadAnswer::Active, {"script", "script", "replace"}, {true, false, true}},
        {TScriptLoadAnswer::Inactive, {"script", "script", "replace"}, {false, false, true}},
        {TScriptLoadAnswer::Skip, {"replace"}, {true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        TOwnedMethods methods = mixedList();
        EXPECT_TRUE(HasActiveScript(methods));
        ApplyScriptLoadAnswer(methods, c.answer);
        std::vector<std::string> names;
        std::vector<bool> active;
        for (const auto& method : methods) {
            names.push_back(method->MethodName());
            active.push_back(method->Active);
        }
        EXPECT_EQ(names, c.names);
        EXPECT_EQ(active, c.active);
    }
    TOwnedMethods methods = mixedList();
    // With the first script off too, only the replace method is active, and that does not count.
    methods.front()->Active = false;
    EXPECT_FALSE(HasActiveScript(methods));
}

} // namespace
} // namespace nmw
