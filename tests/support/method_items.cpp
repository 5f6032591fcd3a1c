/*
 * Supplies tags with known results and ready-made items for the method tests.
 * registerMethodTestTags() adds the tags to the shared parser, and TTestItems keeps two lists in
 * the same order: items_ owns the items, list_ holds plain pointers to hand to a method.
 */
#include "support/method_items.h"

#include <stdexcept>

#include "tags/tag_parser.h"

namespace nmw::test {

namespace {

void tagIndex(TTagParser&, std::string& result, const TTagParams&, int index, TRenInfo&)
{
    result = std::to_string(index + 1);
}

void tagEcho(TTagParser&, std::string& result, const TTagParams& params, int, TRenInfo&)
{
    result = params.empty() ? std::string() : params[0];
}

void tagNewName(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo& item)
{
    result = item.NewName;
}

void tagFail(TTagParser&, std::string& result, const TTagParams&, int, TRenInfo&)
{
    result.clear();
    throw std::invalid_argument("test tag fails");
}

} // namespace

void registerMethodTestTags()
{
    TTagParser& parser = TagParser();
    // The parser outlives a single test, so later calls leave here. The four tags are registered
    // together, so finding the first stands for them all.
    if (parser.FindTag("nmwtest index") != nullptr)
        return;
    parser.RegisterTag("nmwtest index", &tagIndex, false, false, {}, 0);
    parser.RegisterTag("nmwtest echo", &tagEcho, false, false, {"text"}, 0);
    parser.RegisterTag("nmwtest newname", &tagNewName, false, false, {}, 0);
    parser.RegisterTag("nmwtest fail", &tagFail, false, false, {}, 0);
}

TTestItems::TTestItems(std::initializer_list<std::string_view> names)
{
    for (std::string_view name : names) {
        // "sub/" becomes the folder /items/sub with the new name "sub".
        const bool isFolder = name.ends_with('/');
        if (isFolder)
            name.remove_suffix(1);
        auto item = std::make_unique<TRenInfo>("/items/" + std::string(name), !isFolder);
        item->NewName = name;
        item->SetErrorCode(kErrOk);
        // The pointer stays good after the move below, since only ownership moves and not the
        // object.
        list_.push_back(item.get());
        items_.push_back(std::move(item));
    }
}

std::vector<std::string> TTestItems::newNames() const
{
    std::vector<std::string> names;
    for (const auto& item : items_)
        names.push_back(item->NewName);
    return names;
}

std::vector<int> TTestItems::codes() const
{
    std::vector<int> codes;
    for (const auto& item : items_)
        codes.push_back(item->ErrorCode);
    return codes;
}

} // namespace nmw::test
