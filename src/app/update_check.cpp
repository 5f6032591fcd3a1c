/*
 * Builds the update query, reads the site's bracketed answer, and keeps the outcome in an INI
 * section between runs. A check flows from QueryUrl through the replaceable Fetch into
 * ParseUpdateVersion, and leaves its version text in NewVersion. The worker thread wraps one such
 * check, copies its results into its own fields and shares only a cancel flag with the thread that
 * destroys it. The state functions are separate from the check: a caller loads the state, asks
 * whether a check is due, and records the result afterwards.
 */
#include "app/update_check.h"

#include <algorithm>
#include <charconv>
#include <stdexcept>

#include <QByteArray>
#include <QUuid>

#include "app/app_info.h"
#include "app/config.h"
#include "app/ini_file.h"
#include "app/lang.h"
#include "app/path_parts.h"
#include "app/value_format.h"
#include "app/web_request.h"

namespace nmw {
namespace {

constexpr std::string_view kUpdateMarker = "[UPDATE]";

constexpr std::string_view kStateSection = "update";
constexpr std::string_view kKeyHasUpdate = "has_update";
constexpr std::string_view kKeyCurrentVersion = "currentversion";
constexpr std::string_view kKeyTime = "time";
constexpr std::string_view kKeyClient = "client";
constexpr std::string_view kKeyNewVersion = "newversion";

// "yyyy-mm-dd hh:nn:ss", the same whatever the regional settings; anything else reads as 0, which
// only makes the next check due.
TDateTime readTime(const TIniFile& file)
{
    // Only a 19-character text with unreadable fields throws; a missing key or a text of another
    // length already comes back as 0.
    try {
        return TextToDateTime(file.readString(kStateSection, kKeyTime, ""));
    } catch (const std::invalid_argument&) {
        return 0;
    }
}

std::int64_t readInt64(const TIniFile& file, std::string_view key, std::int64_t fallback)
{
    const std::string text = file.readString(kStateSection, key, "");
    std::int64_t value = 0;
    // from_chars takes no leading blank or "+" and stops at the first foreign character, so the
    // end test is what refuses "123abc". Overflow also gives the fallback.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return fallback;
    return value;
}

} // namespace

TUpdater::TUpdater()
    : TUpdater(ProductWebsiteAddress(Config().mainWebsite), TLang::CurrentLanguage())
{
}

TUpdater::TUpdater(std::string BaseAddress, std::string LanguageCode)
    : Fetch(&HttpGetText), baseAddress_(withoutTrailingSlashes(BaseAddress)),
      languageCode_(std::move(LanguageCode))
{
}

std::string TUpdater::QueryUrl() const
{
    const std::string lang = languageCode_.empty() ? std::string("en") : languageCode_;
    return baseAddress_ + "/softwareupdate?obj=" + std::to_string(kUpdateProductId) +
           "&ver=" + std::to_string(kAppVersion) + "&cli=" + UrlPercentEncode(ClientId) +
           "&lang=" + UrlPercentEncode(lang);
}

bool TUpdater::CheckForUpdate(const std::atomic<bool>* Cancel)
{
    // An empty Fetch counts as an unreachable site instead of throwing std::bad_function_call.
    const std::string answer = Fetch ? Fetch(QueryUrl(), Cancel) : std::string();
    NewVersion = ParseUpdateVersion(answer);
    // The marker counts anywhere in the answer, while the version is read at fixed positions. An
    // answer of just "[UPDATE]" therefore gives true with an empty NewVersion.
    return answer.find(kUpdateMarker) != std::string::npos;
}

bool TUpdater::CheckForUpdateOrThrow()
{
    const std::string answer = Fetch ? Fetch(QueryUrl(), nullptr) : std::string();
    // Thrown before NewVersion is assigned, so a failed check leaves the version of an earlier one
    // in place.
    if (answer.empty())
        throw std::runtime_error("The update service could not be reached");
    NewVersion = ParseUpdateVersion(answer);
    return answer.find(kUpdateMarker) != std::string::npos;
}

std::string TUpdater::ParseUpdateVersion(std::string_view Answer)
{
    // Positions 9 and 18 counted from 1: the second bracketed field of "[UPDATE][04250000]".
    if (Answer.size() <= 17 || Answer[8] != '[' || Answer[17] != ']')
        return {};
    const std::string_view digits = Answer.substr(9, 8);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return {};
    // Eight digits give at most 99999999, which fits 32 bits, so the sum cannot overflow.
    // "04250000" becomes 4250000, which FormatVersion turns into "4.25".
    std::uint32_t version = 0;
    for (const char c : digits)
        version = version * 10 + static_cast<std::uint32_t>(c - '0');
    if (version == 0)
        return {};
    return FormatVersion(version);
}

TUpdaterThread::TUpdaterThread(QObject* parent)
    : TUpdaterThread(ProductWebsiteAddress(Config().mainWebsite), TLang::CurrentLanguage(), parent)
{
}

TUpdaterThread::TUpdaterThread(std::string BaseAddress, std::string LanguageCode, QObject* parent)
    : QThread(parent), baseAddress_(std::move(BaseAddress)), languageCode_(std::move(LanguageCode))
{
}

TUpdaterThread::~TUpdaterThread()
{
    // The flag must be set before the wait, or the wait would last as long as the fetch. Waiting
    // here, before the members are destroyed, matters because Execute still uses them.
    cancel_ = true;
    wait();
}

void TUpdaterThread::Execute() noexcept
{
    // Cleared first, so a second run never shows the results of the one before.
    UpdateAvailable = false;
    NewVersion.clear();
    try {
        // The two-argument constructor keeps the worker away from Config() and the current
        // language, which belong to the GUI thread.
        TUpdater updater(baseAddress_, languageCode_);
        updater.ClientId = ClientId;
        if (Fetch)
            updater.Fetch = Fetch;
        const bool available = updater.CheckForUpdate(&cancel_);
        NewVersion = std::move(updater.NewVersion);
        UpdateAvailable = available;
    } catch (...) {
        // An exception leaving a thread ends the program, and an update check is never worth
        // that: whatever failed (out of memory, libcurl not usable ...) counts as "no update".
        UpdateAvailable = false;
        NewVersion.clear();
    }
}

void TUpdaterThread::run()
{
    Execute();
}

TUpdateState TUpdateState::Load(const std::string& path)
{
    const TIniFile file = TIniFile::load(path);
    TUpdateState state;
    state.HasUpdate = file.readInteger(kStateSection, kKeyHasUpdate, 0) != 0;
    // A missing version reads as the running one, so it does not make a check due by itself; the
    // missing time, read as 0, does.
    state.CurrentVersion = readInt64(file, kKeyCurrentVersion, kAppVersion);
    state.Time = readTime(file);
    state.Client = file.readString(kStateSection, kKeyClient, "");
    state.NewVersion = file.readString(kStateSection, kKeyNewVersion, "");
    return state;
}

std::string TUpdateState::EnsureClientId(const std::string& path, TUpdateState& state)
{
    if (!state.Client.empty())
        return state.Client;
    // Id128 is the GUID's hex digits alone: what is left of its text once every character that is
    // not a word character has been removed.
    const QByteArray id = QUuid::createUuid().toByteArray(QUuid::Id128).toUpper();
    std::string client(id.constData(), static_cast<std::size_t>(id.size()));
    TIniFile file = TIniFile::load(path);
    file.writeString(kStateSection, kKeyClient, client);
    file.save(path);
    // Set only after the save: if that throws, the state stays without an id and the next call
    // tries again.
    state.Client = std::move(client);
    return state.Client;
}

bool TUpdateState::IsCheckDue(TDateTime now) const
{
    return now - Time > 1.0 || CurrentVersion != kAppVersion;
}

bool TUpdateState::HasFreshUpdate(TDateTime now) const
{
    return HasUpdate && CurrentVersion == kAppVersion && now - Time < 1.0;
}

void TUpdateState::RecordCheck(const std::string& path, bool updateAvailable,
                               const std::string& newVersion, TDateTime now)
{
    // Works on the file alone; a TUpdateState loaded earlier keeps its old values until it is
    // loaded again.
    TIniFile file = TIniFile::load(path);
    file.writeString(kStateSection, kKeyTime, DateTimeToText(now));
    file.writeInteger(kStateSection, kKeyCurrentVersion, static_cast<std::int32_t>(kAppVersion));
    file.writeInteger(kStateSection, kKeyHasUpdate, updateAvailable ? 1 : 0);
    file.writeString(kStateSection, kKeyNewVersion, newVersion);
    file.save(path);
}

} // namespace nmw
