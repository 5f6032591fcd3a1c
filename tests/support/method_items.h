#pragma once

// Items and tags for the method tests. The tags are the test's own, so the methods can be seen on
// known values whatever the built-in tags compute:
//   <nmwtest index>    the item's index in the list handed to the method, counted from 1
//   <nmwtest echo:x>   its parameter
//   <nmwtest newname>  the item's current new name
//   <nmwtest fail>     fails (the item gets 116)

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "methods/batch_method.h"
#include "items/ren_info.h"

namespace nmw::test {

void registerMethodTestTags();

// Items named by their new names under /items/, status 100; a name ending in "/" is a folder.
class TTestItems
{
public:
    explicit TTestItems(std::initializer_list<std::string_view> names);

    TRenInfo& operator[](std::size_t i) { return *items_[i]; }
    TRenInfoList& list() { return list_; }
    std::vector<std::string> newNames() const;
    std::vector<int> codes() const;

private:
    std::vector<std::unique_ptr<TRenInfo>> items_;
    TRenInfoList list_;
};

} // namespace nmw::test
