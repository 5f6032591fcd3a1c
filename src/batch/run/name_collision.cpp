/*
 * Settles items whose new path is taken, through seven interchangeable rules. A rule keeps an
 * index of the new paths of the list; Resolve gets an item and its position, and some rules then
 * change a whole group of items sharing that path, while the pattern rules change only the item
 * itself. Changes go through reindex, which keeps this index and the caller's in step. Prepare
 * belongs before the first Resolve of a run, since it drops the old index and reads the start
 * values. The manager at the end maps keys, captions and positions to rule kinds and creates
 * rules.
 */
#include "batch/run/name_collision.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "app/path_parts.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "items/target_path.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

struct TRuleRow
{
    std::string_view key;
    // The name of a resource text, not the text itself; the manager's constructor looks it up.
    std::string_view caption;
    TNameCollisionRuleKind kind;
};

// The order is the index order of the manager. "fail" has to stay first, because unknown keys and
// kinds fall back to the first entry. Keys are written in lower case, as FindByKey lowers only the
// text it is given.
constexpr TRuleRow kRules[] = {
    {"fail", "lang.txtnamecollisionrule_fail", TNameCollisionRuleKind::fail},
    {"ignore", "lang.txtnamecollisionrule_ignore", TNameCollisionRuleKind::ignore},
    {"append_number", "lang.txtnamecollisionrule_appendnumber",
     TNameCollisionRuleKind::append_number},
    {"append_character", "lang.txtnamecollisionrule_appendcharacter",
     TNameCollisionRuleKind::append_character},
    {"append_imgsubsec", "lang.txtnamecollisionrule_appendimgsubsec",
     TNameCollisionRuleKind::append_imgsubsec},
    {"append_pattern", "lang.txtnamecollisionrule_appendpattern",
     TNameCollisionRuleKind::append_pattern},
    {"newname", "lang.txtnamecollisionrule_newname", TNameCollisionRuleKind::newname},
};
// GetEntry checks its index against kRuleCount, so a row added here without raising that count
// would be unreachable.
static_assert(std::size(kRules) == TNameCollisionRuleManager::kRuleCount);

// The decimal value of the whole text (an optional sign, then digits); Fallback otherwise.
std::int64_t integerOr(std::string_view text, std::int64_t fallback)
{
    // std::from_chars accepts a minus sign but no plus sign.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // 32 bits on purpose of the range check: "3000000000" does not fit, so the fallback is
    // returned, and callers can narrow the result without loss.
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return fallback;
    return value;
}

// Base name, separator, appended part, extension: the new name every appending rule gives.
void appendBeforeExtension(TRenInfo& item, std::string_view separator, std::string_view part)
{
    const std::string extension = item.NewExt();
    std::string name = item.NewBasename();
    name.append(separator).append(part).append(extension);
    item.NewName = std::move(name);
    item.SetErrorCode(kErrCollisionRule);
}

} // namespace

// --- TNameCollisionRule
// ---------------------------------------------------------------------------

void TNameCollisionRule::Prepare()
{
    // The next matchingFrom builds the index afresh, so no paths of an earlier run are matched.
    indexed_ = false;
    index_.Clear();
}

std::string TNameCollisionRule::itemKey(const TRenInfo& item) const
{
    // Exactly, as the runner compares: names that differ in letter case are two files here.
    return NormalNewFullName(item);
}

void TNameCollisionRule::buildIndex()
{
    index_.Clear();
    const std::size_t count = Items != nullptr ? Items->Count() : 0;
    index_.Reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        index_.Append(itemKey(Items->GetItem(i)));
    indexed_ = true;
}

// Returns the items at position Index or later that share the new path of Item, in list order.
// They are gathered before the caller renames any, because each rename followed by reindex takes
// an item out of the group being walked.
std::vector<TRenInfo*> TNameCollisionRule::matchingFrom(TRenInfo& Item, std::int32_t Index)
{
    if (Items == nullptr)
        throw std::logic_error("The collision rule has no item list");
    // A different item count means that positions in the index no longer fit the list.
    if (!indexed_ || index_.Count() != Items->Count())
        buildIndex();
    // The item the rule was called for may not be at Index (a caller's own position); its new
    // path decides what matches all the same.
    const std::ptrdiff_t own = Items->IndexOf(Item);
    // The name may have changed since the index was built, so its key is refreshed before it is
    // looked up.
    reindex(Item);
    const TNewPathIndex::THolders holders =
        index_.Holders(own >= 0 ? index_.KeyAt(static_cast<std::size_t>(own)) : itemKey(Item));
    std::vector<TRenInfo*> result;
    for (auto it = holders.lower_bound(Index); it != holders.end(); ++it)
        result.push_back(&Items->GetItem(static_cast<std::size_t>(*it)));
    return result;
}

void TNameCollisionRule::reindex(TRenInfo& item)
{
    // The callback comes first because it may still alter NewName; the key taken below must be
    // that of the settled name. It is called even when this rule has no index yet.
    if (ItemChanged)
        ItemChanged(item);
    const std::ptrdiff_t index = Items != nullptr ? Items->IndexOf(item) : -1;
    if (!indexed_ || index < 0 || static_cast<std::size_t>(index) >= index_.Count())
        return;
    index_.Change(static_cast<std::size_t>(index), itemKey(item));
}

// --- The seven rules
// -------------------------------------------------------------------------------

void TNameCollisionRuleFail::Resolve(TRenInfo&, std::int32_t) {}

void TNameCollisionRuleIgnore::Resolve(TRenInfo& Item, std::int32_t Index)
{
    // Starting at Index + 1 lets the item at Index keep its new name, while later ones with the
    // same target return to their old name and folder.
    for (TRenInfo* other : matchingFrom(Item, Index + 1)) {
        // The name the run's reset gave: the file-name part of the old path. Name and Extension
        // would not do for a folder, whose Name already holds its whole last part.
        other->NewName = std::string(fileNamePart(other->Filename));
        other->NewPath = other->Path;
        other->SetErrorCode(kErrIgnoredDuplicate);
        reindex(*other);
    }
}

void TNameCollisionRuleAppendNumber::Prepare()
{
    TNameCollisionRule::Prepare();
    // "007" starts at 7 with three digits, an empty value at 1 with three digits ("001"). Text
    // that is no number also starts at 1, but keeps its own length as the digit count.
    FirstNumber = static_cast<std::int32_t>(integerOr(StartValue, 1));
    DigitCount = StartValue.empty() ? 3 : static_cast<std::int32_t>(StartValue.size());
}

void TNameCollisionRuleAppendNumber::Resolve(TRenInfo& Item, std::int32_t Index)
{
    std::int64_t n = FirstNumber;
    char digits[48];
    // At most 32 digits, a sign and the terminator fit the 48 bytes of the buffer, however long
    // StartValue is.
    const int precision = std::min(DigitCount, 32);
    // The item at Index is numbered too: three items "a.jpg" with separator "_" and start "001"
    // become "a_001.jpg", "a_002.jpg" and "a_003.jpg". Precision is a minimum, so 999 is followed
    // by 1000. Whether a name is free is not tested here; the runner checks that afterwards.
    for (TRenInfo* other : matchingFrom(Item, Index)) {
        const int length =
            std::snprintf(digits, sizeof digits, "%.*lld", precision, static_cast<long long>(n));
        appendBeforeExtension(*other, Separator,
                              std::string_view(digits, static_cast<std::size_t>(length)));
        reindex(*other);
        ++n;
    }
}

void TNameCollisionRuleAppendCharacter::Prepare()
{
    TNameCollisionRule::Prepare();
    const std::string letters = StartValue.empty() ? std::string("A") : StartValue;
    // The first letter alone decides the case of the whole series; an empty start value gives
    // upper case from "A".
    LowerCase = letters.front() >= 'a' && letters.front() <= 'z';
    FirstLetterNumber = LettersToNumber(letters, LowerCase);
}

void TNameCollisionRuleAppendCharacter::Resolve(TRenInfo& Item, std::int32_t Index)
{
    std::int64_t n = FirstLetterNumber;
    for (TRenInfo* other : matchingFrom(Item, Index)) {
        appendBeforeExtension(*other, Separator, NumberToLetters(n, LowerCase));
        reindex(*other);
        ++n;
    }
}

void TNameCollisionRuleAppendImgSubsec::Resolve(TRenInfo& Item, std::int32_t Index)
{
    // Without a sub-second value the separator alone is appended: "name_.jpg" is free when the
    // collision is with a file on disk, and the runner's later checks refuse it when it is not.
    for (TRenInfo* other : matchingFrom(Item, Index)) {
        // Items with equal sub-second values still share a name after this, and the runner then
        // refuses them as duplicates.
        appendBeforeExtension(*other, Separator, other->Subsecond());
        reindex(*other);
    }
}

void TNameCollisionRuleAppendPattern::Resolve(TRenInfo& Item, std::int32_t Index)
{
    // With unbalanced tags the item keeps its name and status, so the collision remains for the
    // runner's later checks to refuse.
    if (!TPreparedTags::TagsBalanced(Pattern))
        return;
    // Only this item changes, unlike in the counting rules: the tags are filled in from its own
    // data and position.
    appendBeforeExtension(Item, Separator, TPreparedTags::ReplaceTags(Pattern, Item, Index));
    reindex(Item);
}

void TNameCollisionRuleNewName::Resolve(TRenInfo& Item, std::int32_t Index)
{
    if (!TPreparedTags::TagsBalanced(Pattern))
        return;
    const std::string extension = Item.NewExt();
    // The pattern replaces the base name alone: "img.jpg" with the pattern "copy" becomes
    // "copy.jpg". Separator plays no part.
    Item.NewName = TPreparedTags::ReplaceTags(Pattern, Item, Index) + extension;
    Item.SetErrorCode(kErrCollisionRule);
    reindex(Item);
}

// --- TNameCollisionRuleManager
// ---------------------------------------------------------------------

TNameCollisionRuleManager::TNameCollisionRuleManager()
{
    for (const TRuleRow& row : kRules)
        entries_.push_back({ResourceString(row.caption), std::string(row.key), row.kind});
}

const TNameCollisionRuleEntry& TNameCollisionRuleManager::GetEntry(std::int32_t Index) const
{
    if (Index < 0 || Index >= kRuleCount)
        throw std::out_of_range("Name collision rule index out of range");
    return entries_[static_cast<std::size_t>(Index)];
}

const TNameCollisionRuleEntry& TNameCollisionRuleManager::FindByKey(std::string_view Key) const
{
    const std::string lower = asciiLower(Key);
    for (const TNameCollisionRuleEntry& entry : entries_)
        if (entry.Key == lower)
            return entry;
    // An unknown key gives "fail", the rule that renames nothing.
    return entries_.front();
}

const TNameCollisionRuleEntry&
TNameCollisionRuleManager::FindByRule(const TNameCollisionRule& Rule) const
{
    return entries_[static_cast<std::size_t>(IndexOfRule(Rule))];
}

std::int32_t TNameCollisionRuleManager::IndexOfRule(const TNameCollisionRule& Rule) const
{
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].RuleClass == Rule.Kind())
            return static_cast<std::int32_t>(i);
    return 0;
}

// The caller owns the rule and still has to give it its Items, without which matchingFrom throws,
// and to call Prepare, which reads the StartValue copied below.
std::unique_ptr<TNameCollisionRule>
TNameCollisionRuleManager::CreateRule(const TNameCollisionRuleEntry& Entry) const
{
    std::unique_ptr<TNameCollisionRule> rule;
    switch (Entry.RuleClass) {
    case TNameCollisionRuleKind::fail:
        rule = std::make_unique<TNameCollisionRuleFail>();
        break;
    case TNameCollisionRuleKind::ignore:
        rule = std::make_unique<TNameCollisionRuleIgnore>();
        break;
    case TNameCollisionRuleKind::append_number:
        rule = std::make_unique<TNameCollisionRuleAppendNumber>();
        break;
    case TNameCollisionRuleKind::append_character:
        rule = std::make_unique<TNameCollisionRuleAppendCharacter>();
        break;
    case TNameCollisionRuleKind::append_imgsubsec:
        rule = std::make_unique<TNameCollisionRuleAppendImgSubsec>();
        break;
    case TNameCollisionRuleKind::append_pattern:
        rule = std::make_unique<TNameCollisionRuleAppendPattern>();
        break;
    case TNameCollisionRuleKind::newname:
        rule = std::make_unique<TNameCollisionRuleNewName>();
        break;
    }
    // Reached with no rule only when RuleClass holds a value outside the enumerators handled
    // above.
    if (!rule)
        throw std::invalid_argument("Unknown name collision rule");
    rule->Separator = Separator;
    rule->Pattern = Pattern;
    rule->StartValue = StartValue;
    return rule;
}

// Captions come in entry order, so a position in this list is also a valid index for GetEntry.
std::vector<std::string> TNameCollisionRuleManager::GetCaptions() const
{
    std::vector<std::string> captions;
    captions.reserve(entries_.size());
    for (const TNameCollisionRuleEntry& entry : entries_)
        captions.push_back(entry.Caption);
    return captions;
}

} // namespace nmw
