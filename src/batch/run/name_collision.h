#pragma once

// What a batch does when two items would end with the same new path, or an item's new path names
// an entry that already exists: the name-collision rules ("fail", "ignore", "append_number" ...)
// and the manager that maps their keys and captions. The runner calls Prepare once per run and
// Resolve for every colliding item; no rule checks that its new name is free, the runner's later
// checks decide.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "items/target_path.h"

namespace nmw {

class TBatchList;
class TRenInfo;

// The seven rules, in the order of the manager's table (a combo-box index is a table index).
enum class TNameCollisionRuleKind : std::uint8_t {
    fail,
    ignore,
    append_number,
    append_character,
    append_imgsubsec,
    append_pattern,
    newname,
};

class TNameCollisionRule
{
public:
    TNameCollisionRule() = default;
    virtual ~TNameCollisionRule() = default;
    TNameCollisionRule(const TNameCollisionRule&) = delete;
    TNameCollisionRule& operator=(const TNameCollisionRule&) = delete;

    // The list of the current run; set by the runner before Prepare. Not owned.
    TBatchList* Items = nullptr;
    // Put between the name and the appended part.
    std::string Separator = "_";
    // Tag text of "append_pattern" and "newname".
    std::string Pattern;
    // First number or letters of "append_number" and "append_character".
    std::string StartValue;

    // Told about every item whose new name or folder a Resolve changed (the runner keeps its own
    // index of new paths up to date through it, and settles the name as it settles a method's).
    // Called before the rule indexes the item again, so a settled name is the one indexed. May be
    // empty.
    std::function<void(TRenInfo& item)> ItemChanged;

    virtual TNameCollisionRuleKind Kind() const = 0;

    // Rewrites names so that the collision of Item (at position Index of Items) goes away. Only
    // Item and items after it change. Two new paths match when they are equal byte for byte.
    virtual void Resolve(TRenInfo& Item, std::int32_t Index) = 0;
    // Reads the settings before a run and forgets what the last run indexed.
    virtual void Prepare();

protected:
    // The items from Index on whose new path matches Item's, in list order, Item first. The first
    // call of a run indexes the list once, so a run with many collisions stays linear.
    std::vector<TRenInfo*> matchingFrom(TRenInfo& Item, std::int32_t Index);
    // Call after changing the new name or folder of an item of Items.
    void reindex(TRenInfo& item);

private:
    std::string itemKey(const TRenInfo& item) const;
    void buildIndex();

    bool indexed_ = false;
    // Keyed by the normal new path.
    TNewPathIndex index_;
};

// "fail": changes nothing; the runner gives 105 or 109.
class TNameCollisionRuleFail : public TNameCollisionRule
{
public:
    TNameCollisionRuleKind Kind() const override { return TNameCollisionRuleKind::fail; }
    void Resolve(TRenInfo& Item, std::int32_t Index) override;
};

// "ignore": Item keeps its new name; every later item with the same new path keeps its old name
// and gets 127 (counted as OK, not touched).
class TNameCollisionRuleIgnore : public TNameCollisionRule
{
public:
    TNameCollisionRuleKind Kind() const override { return TNameCollisionRuleKind::ignore; }
    void Resolve(TRenInfo& Item, std::int32_t Index) override;
};

// "append_number": Item and every later item with its new path get the separator and a number,
// zero-padded to the start value's length (name_001.jpg, name_002.jpg ...), and 130.
class TNameCollisionRuleAppendNumber : public TNameCollisionRule
{
public:
    TNameCollisionRuleKind Kind() const override { return TNameCollisionRuleKind::append_number; }
    void Resolve(TRenInfo& Item, std::int32_t Index) override;
    void Prepare() override;

    std::int32_t FirstNumber = 1;
    std::int32_t DigitCount = 3;
};

// "append_character": as append_number with letters (A ... Z, AA ...; lower case when the start
// value begins with a-z).
class TNameCollisionRuleAppendCharacter : public TNameCollisionRule
{
public:
    TNameCollisionRuleKind Kind() const override
    {
        return TNameCollisionRuleKind::append_character;
    }
    void Resolve(TRenInfo& Item, std::int32_t Index) override;
    void Prepare() override;

    bool LowerCase = false;
    std::int64_t FirstLetterNumber = 1;
};

// "append_imgsubsec": Item and every later item with its new path get the separator and their
// own sub-second value. Items with the same value still collide.
class TNameCollisionRuleAppendImgSubsec : public TNameCollisionRule
{
public:
    TNameCollisionRuleKind Kind() const override
    {
        return TNameCollisionRuleKind::append_imgsubsec;
    }
    void Resolve(TRenInfo& Item, std::int32_t Index) override;
};

// "append_pattern": Item alone gets the separator and the evaluated pattern before its extension.
// An unbalanced pattern changes nothing.
class TNameCollisionRuleAppendPattern : public TNameCollisionRule
{
public:
    TNameCollisionRuleKind Kind() const override { return TNameCollisionRuleKind::append_pattern; }
    void Resolve(TRenInfo& Item, std::int32_t Index) override;
};

// "newname": Item alone gets the evaluated pattern followed by its extension.
class TNameCollisionRuleNewName : public TNameCollisionRule
{
public:
    TNameCollisionRuleKind Kind() const override { return TNameCollisionRuleKind::newname; }
    void Resolve(TRenInfo& Item, std::int32_t Index) override;
};

struct TNameCollisionRuleEntry
{
    std::string Caption;
    std::string Key;
    TNameCollisionRuleKind RuleClass = TNameCollisionRuleKind::fail;
};

class TNameCollisionRuleManager
{
public:
    // The seven entries with their translated captions.
    TNameCollisionRuleManager();

    static constexpr std::int32_t kRuleCount = 7;

    // Copied into every rule CreateRule makes.
    std::string Separator;
    std::string Pattern;
    std::string StartValue;

    // Index 0..6; throws std::out_of_range beyond.
    const TNameCollisionRuleEntry& GetEntry(std::int32_t Index) const;
    // The entry whose key equals Key lower-cased; "fail" when none does.
    const TNameCollisionRuleEntry& FindByKey(std::string_view Key) const;
    // The entry of the rule's kind.
    const TNameCollisionRuleEntry& FindByRule(const TNameCollisionRule& Rule) const;
    std::int32_t IndexOfRule(const TNameCollisionRule& Rule) const;
    // A new rule of the entry's kind with the manager's separator, pattern and start value.
    std::unique_ptr<TNameCollisionRule> CreateRule(const TNameCollisionRuleEntry& Entry) const;
    // The seven captions in table order.
    std::vector<std::string> GetCaptions() const;

private:
    std::vector<TNameCollisionRuleEntry> entries_;
};

} // namespace nmw
