#include "app/update_check.h"

#include <algorithm>

#include "app/app_info.h"
#include "app/value_format.h"
#include "app/web_request.h"

namespace nmw {
namespace {

constexpr std::string_view kUpdateMarker = "[UPDATE]";

std::string withoutTrailingSlash(std::string address)
{
    while (!address.empty() && address.back() == '/')
        address.pop_back();
    return address;
}

std::string fetchOverHttps(const std::string& url, const std::atomic<bool>* cancel)
{
    return HttpGetText(url, cancel);
}

} // namespace

TUpdater::TUpdater(std::string BaseAddress, std::string LanguageCode)
    : Fetch(&fetchOverHttps), baseAddress_(withoutTrailingSlash(std::move(BaseAddress))),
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
    const std::string answer = Fetch ? Fetch(QueryUrl(), Cancel) : std::string();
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
    std::uint32_t version = 0;
    for (const char c : digits)
        version = version * 10 + static_cast<std::uint32_t>(c - '0');
    if (version == 0)
        return {};
    return FormatVersion(version);
}

TUpdaterThread::TUpdaterThread(std::string BaseAddress, std::string LanguageCode, QObject* parent)
    : QThread(parent), baseAddress_(std::move(BaseAddress)), languageCode_(std::move(LanguageCode))
{
}

TUpdaterThread::~TUpdaterThread()
{
    cancel_ = true;
    wait();
}

void TUpdaterThread::Execute() noexcept
{
    UpdateAvailable = false;
    NewVersion.clear();
    try {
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

} // namespace nmw
