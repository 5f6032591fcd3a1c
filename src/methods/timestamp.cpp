#include "methods/timestamp.h"

#include <iterator>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/platform/unicode_case.h"
#include "app/regex.h"
#include "app/value_format.h"
#include "items/batch_state.h"
#include "items/ren_info.h"
#include "methods/apply_pattern.h"
#include "methods/text_method_support.h"
#include "tags/prepared_tags.h"

namespace nmw {

namespace {

// The loaders' messages keep the spelling older versions wrote, which users may have searched
// for or scripted around.
constexpr const char* kApplyToName = "TimestanmpApplyTo";
constexpr const char* kChangeName = "TimestanmpChange";

constexpr std::array<std::string_view, 3> kApplyToWords = {"created", "accessed", "modified"};
constexpr std::array<std::string_view, 10> kChangeWords = {
    "created",  "accessed",        "modified",       "image", "absolute",
    "relative", "filenamepattern", "dirnamepattern", "now",   "metadata"};

// The bracketed words that are date parts, in the order of TTimestampPattern::groups.
constexpr std::array<std::string_view, 6> kPartWords = {"year", "month", "day",
                                                        "hour", "min",   "sec"};

enum TPart { pYear, pMonth, pDay, pHour, pMinute, pSecond };

bool hasChangeNumbers(TTimestampChange change)
{
    return change == TTimestampChange::absolute || change == TTimestampChange::relative;
}

template <class Method, class Io> void numberSettings(Method& method, const Io& io)
{
    io.number("year", method.Year, 0);
    io.number("month", method.Month, 0);
    io.number("day", method.Day, 0);
    io.number("hour", method.Hour, 0);
    io.number("minute", method.Minute, 0);
    io.number("second", method.Second, 0);
}

// Metadata date values have sub-second parts and zones after the 19 fixed characters; only the
// fixed part is read. A value that is no date leaves the date alone, as a missing one does.
TDateTime metadataDate(const TRenInfo& item, const std::string& field, TDateTime current)
{
    if (field.empty())
        return current;
    const std::optional<TDateTime> value = TryParseDateTimeText(item.GetMetaValue(field));
    return value && *value != 0 ? *value : current;
}

// Adds the six numbers of a relative change in the order years, months, then days to seconds.
std::optional<TDateTime> shiftDate(TDateTime value, const TBatchMethodTimestamp& m)
{
    std::optional<TDateTime> result = tryIncMonths(value, static_cast<std::int64_t>(m.Year) * 12);
    if (result)
        result = tryIncMonths(*result, m.Month);
    if (!result)
        return std::nullopt;
    const std::int64_t ms = static_cast<std::int64_t>(m.Day) * 86'400'000 +
                            static_cast<std::int64_t>(m.Hour) * 3'600'000 +
                            static_cast<std::int64_t>(m.Minute) * 60'000 +
                            static_cast<std::int64_t>(m.Second) * 1'000;
    return tryIncMilliseconds(*result, ms);
}

// One run of the method: the prepared pattern and its compiled expression live for one Apply.
class TTimestampRun
{
public:
    explicit TTimestampRun(const TBatchMethodTimestamp& method) : method_(method) {}

    int Prepare()
    {
        if (method_.Change == TTimestampChange::absolute) {
            const auto fixed =
                tryEncodeDateTime({method_.Year, method_.Month, method_.Day, method_.Hour,
                                   method_.Minute, method_.Second, 0});
            if (!fixed)
                return kErrInvalidTimestamp;
            fixed_ = *fixed;
        }
        if (method_.Change == TTimestampChange::filenamepattern ||
            method_.Change == TTimestampChange::dirnamepattern) {
            pattern_ = BuildTimestampPattern(method_.Pattern);
            // A "<" or ">" without its partner cannot be evaluated: the items say so, and the
            // preview that runs while the user is typing the pattern goes on.
            prepared_ = TPreparedTags::GetPreparedTags(pattern_.expression);
            if (prepared_ == nullptr)
                return kErrInvalidTag;
        }
        return kErrOk;
    }

    // The new value of one date whose current new value is d; nothing when a shift leaves the
    // calendar (the method then stops changing dates).
    std::optional<TDateTime> NewValue(TRenInfo& item, int index, TDateTime d)
    {
        const auto diskDate = [d](TDateTime found) { return found > 0 ? found : d; };
        switch (method_.Change) {
        case TTimestampChange::created:
            // A file system that keeps no birth time reports none: the date is not made 1970.
            return diskDate(item.CreatedDate());
        case TTimestampChange::accessed:
            return diskDate(item.AccessedDate);
        case TTimestampChange::modified:
            return diskDate(item.ModifiedDate());
        case TTimestampChange::image:
            return item.MediaDate > 0 ? item.MediaDate : d;
        case TTimestampChange::absolute:
            return fixed_;
        case TTimestampChange::relative:
            return shiftDate(d, method_);
        case TTimestampChange::filenamepattern:
            return fromPattern(item, index, item.Name, d);
        case TTimestampChange::dirnamepattern:
            return fromPattern(item, index, item.GetPathPart(1), d);
        case TTimestampChange::now:
            return BatchState().BatchStartTime;
        case TTimestampChange::metadata:
            return metadataDate(item, method_.MetadataField, d);
        }
        return d;
    }

private:
    TDateTime fromPattern(TRenInfo& item, int index, const std::string& text, TDateTime d)
    {
        TDateTimeParts parts = decodeDateTime(d);
        const std::string expression = prepared_->Execute(item, index);
        TRegex* regex = nullptr;
        try {
            regex = &slot_.get(expression);
        } catch (const TRegexError& error) {
            MarkRegexError(item, error);
        }
        if (item.ErrorCode != kErrOk || regex == nullptr)
            return d;
        try {
            if (!regex->exec(text)) {
                item.SetErrorCode(kErrPatternNotFound);
                return d;
            }
        } catch (const TRegexError& error) {
            MarkRegexError(item, error);
            return d;
        }
        int* const fields[] = {&parts.year, &parts.month,  &parts.day,
                               &parts.hour, &parts.minute, &parts.second};
        for (std::size_t part = 0; part < std::size(fields); ++part) {
            const int group = pattern_.groups[part];
            if (group < 0)
                continue;
            // The groups hold one to four ASCII digits: always a number.
            *fields[part] = ParseWholeNumber<int>(regex->match(group + 1)).value_or(0);
        }
        const std::optional<TDateTime> value = tryEncodeDateTime(parts);
        if (!value) {
            item.SetErrorCode(kErrInvalidTimestamp);
            item.ErrorMessage = "Invalid date or time";
            return d;
        }
        return *value;
    }

    const TBatchMethodTimestamp& method_;
    TDateTime fixed_ = 0;
    TTimestampPattern pattern_;
    std::shared_ptr<const TPreparedTags> prepared_;
    TRegexSlot slot_{TRegexOptions{.caseInsensitive = true}};
};

} // namespace

std::string TimestampApplyToToText(TTimestampApplyToSet value)
{
    if (value >= (1U << kApplyToWords.size()))
        throw std::runtime_error(std::string("Unknown ") + kApplyToName + " (" +
                                 std::to_string(value) + ")");
    std::string text;
    for (std::size_t i = 0; i < kApplyToWords.size(); ++i) {
        if ((value & (1U << i)) == 0)
            continue;
        if (!text.empty())
            text += ',';
        text += kApplyToWords[i];
    }
    return text;
}

TTimestampApplyToSet TimestampApplyToFromText(std::string_view text)
{
    // A list as older files wrote it: commas separate words, and so do blanks outside double
    // quotes; empty words are skipped.
    std::vector<std::string> words(1);
    bool quoted = false;
    for (const char c : text) {
        if (c == '"')
            quoted = !quoted;
        else if (c == ',' || (!quoted && static_cast<unsigned char>(c) <= ' '))
            words.emplace_back();
        else
            words.back() += c;
    }
    TTimestampApplyToSet set = 0;
    for (const std::string& word : words) {
        if (word.empty())
            continue;
        const std::string lower = asciiLower(word);
        std::size_t i = 0;
        while (i < kApplyToWords.size() && kApplyToWords[i] != lower)
            ++i;
        if (i == kApplyToWords.size())
            throw std::runtime_error(std::string(kApplyToName) + " not recognized (" + lower +
                                     ")");
        set |= static_cast<TTimestampApplyToSet>(1U << i);
    }
    return set;
}

std::string TimestampChangeToText(TTimestampChange value)
{
    return WordOf(kChangeWords, static_cast<std::size_t>(value), kChangeName);
}

TTimestampChange TimestampChangeFromText(std::string_view text)
{
    const std::string lower = asciiLower(text);
    for (std::size_t i = 0; i < kChangeWords.size(); ++i)
        if (kChangeWords[i] == lower)
            return static_cast<TTimestampChange>(i);
    // "Chnage" as the message has always been spelled.
    throw std::runtime_error("TimestanmpChnage not recognized (" + lower + ")");
}

TTimestampPattern BuildTimestampPattern(std::string_view pattern)
{
    std::string escaped;
    escaped.reserve(pattern.size() * 2);
    for (const char c : pattern) {
        if (std::string_view("$()*+.?[\\]^{|}").find(c) != std::string_view::npos)
            escaped += '\\';
        escaped += c;
    }
    TTimestampPattern result;
    int counter = 0;
    // Lazy, so that every bracketed word is a match of its own.
    TRegex brackets("\\<(.*)\\>", TRegexOptions{.lazy = true});
    result.expression = brackets.replaceAll(utf8Lower(escaped), [&](const TRegex& match) {
        const std::string_view word = match.match(1);
        for (std::size_t part = 0; part < kPartWords.size(); ++part) {
            if (word != kPartWords[part])
                continue;
            result.groups[part] = counter++;
            // ASCII digits only: a digit of another script would be caught but read as no number.
            return std::string(part == pYear ? "([0-9]{1,4})" : "([0-9]{1,2})");
        }
        return std::string(word);
    });
    return result;
}

std::string TBatchMethodTimestamp::MethodName() const
{
    return "timestamp";
}

void TBatchMethodTimestamp::Apply(TRenInfoList& items, bool /*testOnly*/)
{
    TTimestampRun run(*this);
    int status = run.Prepare();
    for (std::size_t i = 0; i < items.size(); ++i) {
        TRenInfo& item = *items[i];
        const int index = static_cast<int>(i);
        for (std::size_t date = 0; status == kErrOk && item.Checked && date < 3; ++date) {
            const auto which = static_cast<TTimestampApplyTo>(date);
            if ((ApplyTo & TimestampBit(which)) == 0)
                continue;
            const TDateTime current = which == TTimestampApplyTo::created    ? item.NewCreatedDate()
                                      : which == TTimestampApplyTo::accessed ? item.NewAccessedDate
                                                                             : item.NewModifiedDate();
            const std::optional<TDateTime> value = run.NewValue(item, index, current);
            if (!value) {
                // The shift leaves the calendar: this item and every later one is refused.
                status = kErrInvalidTimestamp;
                break;
            }
            if (which == TTimestampApplyTo::created)
                item.SetNewCreatedDate(*value);
            else if (which == TTimestampApplyTo::accessed)
                item.NewAccessedDate = *value;
            else
                item.SetNewModifiedDate(*value);
        }
        if (item.ErrorCode == kErrOk)
            item.SetErrorCode(status);
    }
}

void TBatchMethodTimestamp::LoadFromJson(const nlohmann::ordered_json& object)
{
    TBatchMethod::LoadFromJson(object);
    ApplyTo = TimestampApplyToFromText(JsonText(object, "applyto"));
    Change = TimestampChangeFromText(JsonText(object, "change"));
    numberSettings(*this, TJsonSettingsReader(object));
    TJsonSettingsReader(object).text("pattern", Pattern, kDefaultPattern);
    MetadataField = JsonText(object, "metadatafield");
}

nlohmann::ordered_json TBatchMethodTimestamp::SaveToJson() const
{
    nlohmann::ordered_json object = TBatchMethod::SaveToJson();
    object["applyto"] = TimestampApplyToToText(ApplyTo);
    object["change"] = TimestampChangeToText(Change);
    if (hasChangeNumbers(Change))
        numberSettings(*this, TJsonSettingsWriter(object));
    object["pattern"] = Pattern;
    object["metadatafield"] = MetadataField;
    return object;
}

void TBatchMethodTimestamp::LoadFromStrings(const TKeyValueSettings& values)
{
    ApplyTo = TimestampApplyToFromText(LegacyText(values, "applyto"));
    Change = TimestampChangeFromText(LegacyText(values, "change"));
    numberSettings(*this, TLegacySettingsReader(values));
    TLegacySettingsReader(values).text("pattern", Pattern, kDefaultPattern);
}

void TBatchMethodTimestamp::SaveToStrings(TKeyValueSettings& values) const
{
    values["applyto"] = TimestampApplyToToText(ApplyTo);
    values["change"] = TimestampChangeToText(Change);
    if (hasChangeNumbers(Change))
        numberSettings(*this, TLegacySettingsWriter(values));
    values["pattern"] = Pattern;
}

} // namespace nmw
