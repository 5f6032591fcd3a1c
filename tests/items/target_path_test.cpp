#include "items/target_path.h"

#include <string_view>

#include <gtest/gtest.h>

namespace nmw {
namespace {

TEST(LexicallyNormalPath, CollapsesSeparatorsDotsAndParents)
{
    struct Case
    {
        std::string_view input, expected;
    };
    constexpr Case kCases[] = {
        {"/a/b.jpg", "/a/b.jpg"},
        {"/a/x/../b.jpg", "/a/b.jpg"},
        {"/a//b.jpg", "/a/b.jpg"},
        {"/a/./b.jpg", "/a/b.jpg"},
        {"/a/b/", "/a/b"},
        {"/", "/"},
        {"/..", "/"},
        {"//", "/"},
        {"a/./b", "a/b"},
        {"a/../..", ".."},
        {"a/..", "."},
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(LexicallyNormalPath(c.input), c.expected);
    }
}

} // namespace
} // namespace nmw
