/*
 * Checks the two helpers behind target paths: the textual clean-up of a path, and an index that
 * tells which positions in a list hold the same path. The clean-up is compared with a table of
 * inputs and results. The index is driven through thousands of random steps beside a simple model
 * made of a map of sets, and both must agree after each step.
 */
#include "items/target_path.h"

#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace nmw {
namespace {

// Works on the text alone, since none of these paths needs to exist. A parent step above the root
// is dropped, so /.. is /, but a relative path keeps it: a/../.. is "..". A path that cancels
// itself out becomes ".", while empty input stays empty.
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

// Random appends and changes over a few shared keys and many passing ones (so that keys come and
// go and the table is rebuilt), each answer compared with a plain map of sets.
TEST(NewPathIndex, AnswersLikeAMapOfSetsThroughAppendsAndChanges)
{
    // The fixed seed makes a failing run repeatable.
    std::mt19937 random(7);
    TNewPathIndex index;
    std::map<std::string, std::set<std::int32_t>> model;
    std::vector<std::string> keys;
    const auto randomKey = [&] {
        const auto n = std::uniform_int_distribution<int>(0, 99)(random);
        // Sixty draws in a hundred land on four shared keys, which keeps several holders per key;
        // the rest make keys that hardly ever repeat.
        return n < 60 ? "/shared/" + std::to_string(n % 4) : "/own/" + std::to_string(random());
    };
    const auto expectSame = [&](const std::string& key) {
        // Looking up an unknown key adds an empty set to the model, which matches the empty
        // holders expected for it.
        const std::set<std::int32_t>& expected = model[key];
        const TNewPathIndex::THolders holders = index.Holders(key);
        ASSERT_EQ(holders.size(), expected.size()) << key;
        EXPECT_EQ(std::vector<std::int32_t>(holders.begin(), holders.end()),
                  std::vector<std::int32_t>(expected.begin(), expected.end()))
            << key;
        const auto from = static_cast<std::int32_t>(keys.size() / 2);
        // Searching from the middle of the list checks that holders are ordered by position and
        // can be entered partway; -1 stands for no holder at or after it.
        const auto found = holders.lower_bound(from);
        const auto wanted = expected.lower_bound(from);
        EXPECT_EQ(found == holders.end() ? -1 : *found, wanted == expected.end() ? -1 : *wanted);
    };
    for (int step = 0; step < 3000; ++step) {
        const std::string key = randomKey();
        if (keys.empty() || step % 3 == 0) {
            const auto position = static_cast<std::int32_t>(keys.size());
            const std::set<std::int32_t>& before = model[key];
            // Append returns the lowest position that already held the key, or -1 for a new one.
            // The model must therefore be compared before the new position is inserted.
            EXPECT_EQ(index.Append(key), before.empty() ? -1 : *before.begin());
            model[key].insert(position);
            keys.push_back(key);
        } else {
            const auto position = std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random);
            // Erasing before inserting keeps the model right when the new key equals the old one.
            model[keys[position]].erase(static_cast<std::int32_t>(position));
            model[key].insert(static_cast<std::int32_t>(position));
            index.Change(position, key);
            // Checks the key just left, which has to happen before the next line overwrites its
            // name.
            expectSame(keys[position]);
            keys[position] = key;
        }
        expectSame(key);
        const std::size_t probe = static_cast<std::size_t>(step) % keys.size();
        EXPECT_EQ(index.KeyAt(probe), keys[probe]);
        EXPECT_EQ(index.Shared(probe), model[keys[probe]].size() > 1);
    }
    EXPECT_TRUE(index.Holders("/nowhere").empty());
}

} // namespace
} // namespace nmw
