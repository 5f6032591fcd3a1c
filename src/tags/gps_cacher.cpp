#include "tags/gps_cacher.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <stdexcept>

#include "app/config.h"
#include "app/web_request.h"
#include "items/batch_list.h"
#include "items/ren_info.h"

namespace nmw {

namespace {

// A population limit at the default asks the service for every place; a higher one is sent as
// "population" (one less than the setting: the service counts places above the value).
constexpr std::int32_t kDefaultPopulationMin = 1000;

std::string textOf(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A reply the lookup cannot use; the batch's items get 119.
class EGeoReplyError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace

std::int32_t& GeoFailureCount()
{
    static std::int32_t count = 0;
    return count;
}

std::chrono::milliseconds& GeoLookupTimeLimit()
{
    static std::chrono::milliseconds limit = kGeoLookupTimeLimit;
    return limit;
}

TGPSCacher::TGPSCacher(TBatchList& list, TGeoProgress progress)
    : list_(list), progress_(std::move(progress)), session_(std::make_unique<TWebSession>())
{
}

TGPSCacher::~TGPSCacher() = default;

void TGPSCacher::LookupLocations()
{
    const TCoordinates pairs = CollectCoordinates();
    deadline_ = std::chrono::steady_clock::now() + GeoLookupTimeLimit();
    done_ = 0;
    total_ = pairs.size();
    bool stopped = false;
    for (std::size_t start = 0; start < pairs.size(); start += kGeoBatchSize) {
        const std::size_t end = std::min(start + kGeoBatchSize, pairs.size());
        const TCoordinates batch(pairs.begin() + static_cast<std::ptrdiff_t>(start),
                                 pairs.begin() + static_cast<std::ptrdiff_t>(end));
        // The failures count over the whole run, and the lookup has its time: an unreachable or
        // silent server must not hold the window for one request after another.
        stopped = stopped || GeoFailureCount() >= kGeoMaxFailures ||
                  std::chrono::steady_clock::now() >= deadline_;
        if (stopped) {
            for (const auto& [key, item] : batch)
                SetGeoError(*item, kErrGeoNoResult);
        } else if (!LookupGeoBatch(batch)) {
            stopped = true;
        }
        done_ += batch.size();
    }
    if (progress_ && total_ > 0)
        progress_(total_, total_);
}

bool TGPSCacher::waitForReply(std::string& reply, const std::string& url, const std::string& body)
{
    std::atomic<bool> cancel{false};
    TWebSession* session = session_.get();
    // The session is used by one request at a time, on that request's thread.
    std::future<std::string> request =
        std::async(std::launch::async, [&cancel, session, url, body] {
            return TWinDownloadFile::HttpsPost(url, body, &cancel, session);
        });
    constexpr std::chrono::milliseconds kReportEvery{100};
    bool cancelled = false;
    while (request.wait_for(kReportEvery) != std::future_status::ready) {
        const bool goOn = !progress_ || progress_(done_, total_);
        if (!goOn || std::chrono::steady_clock::now() >= deadline_) {
            cancelled = true;
            cancel.store(true);
            break;
        }
    }
    reply = request.get(); // a cancelled request ends at once with the empty text
    return !cancelled;
}

TGPSCacher::TCoordinates TGPSCacher::CollectCoordinates()
{
    TCoordinates pairs;
    for (std::size_t i = 0; i < list_.Count(); ++i) {
        TRenInfo& item = list_[i];
        if (!item.GpsExists || item.GpsLocationFetched)
            continue;
        if (i >= kGeoMaxItems)
            SetGeoError(item, kErrGeoInvalidResult);
        else if (GeoFailureCount() >= kGeoMaxFailures)
            SetGeoError(item, kErrGeoNoResult);
        else
            pairs.emplace_back(item.LatitudeStr() + "," + item.LongitudeStr(), &item);
    }
    return pairs;
}

bool TGPSCacher::LookupGeoBatch(const TCoordinates& batch)
{
    TFormFields form;
    const std::int32_t populationMin = Config().imageGpsPopulationMin;
    if (populationMin > kDefaultPopulationMin)
        form.emplace_back("population", std::to_string(populationMin - 1));
    std::string keys;
    for (const auto& [key, item] : batch) {
        if (!keys.empty())
            keys += ';';
        keys += key;
    }
    form.emplace_back("xy", std::move(keys));

    std::string body;
    for (const auto& [name, value] : form)
        body += (body.empty() ? "" : "&") + name + "=" + FormUrlEncode(value);
    try {
        std::string reply;
        if (!waitForReply(reply, ProductWebsiteAddress(Config().mainWebsite) + "/geo", body)) {
            // Cancelled or out of time: no answer about the server, so no failure counted.
            for (const auto& [key, item] : batch)
                SetGeoError(*item, kErrGeoNoResult);
            return false;
        }
        // The web layer gives the empty text for every failed request (no connection, time-out,
        // TLS), so an empty reply is a failure too: left open, every later read of a place name
        // in the run would ask the unreachable server again, and the items would pass with empty
        // names.
        if (reply.empty())
            throw EGeoReplyError("empty reply");
        const nlohmann::json parsed = nlohmann::json::parse(reply);
        if (!parsed.is_array())
            throw EGeoReplyError("not an array");
        if (parsed.size() != batch.size()) {
            for (const auto& [key, item] : batch)
                SetGeoError(*item, kErrGeoInvalidResult);
            return true;
        }
        for (std::size_t k = 0; k < batch.size(); ++k) {
            if (!parsed[k].is_object())
                throw EGeoReplyError("not an object");
            ApplyGeoResult(*batch[k].second, parsed[k]);
        }
    } catch (const std::exception&) {
        // A request that could not be made (a site address that is not HTTPS), a reply that is
        // no JSON or not of the expected shape: the whole batch failed on the way.
        ++GeoFailureCount();
        for (const auto& [key, item] : batch)
            SetGeoError(*item, kErrGeoNoResult);
    }
    return true;
}

void TGPSCacher::SetGeoError(TRenInfo& item, int code, const std::string& message)
{
    item.GpsLocationFetched = true;
    item.GpsLookupCode = code;
    item.SetGpsLookupMessage(message);
    item.SetErrorCode(code);
    item.ErrorMessage = message;
}

void TGPSCacher::ApplyGeoResult(TRenInfo& item, const nlohmann::json& object)
{
    item.GpsLocationFetched = true;
    const std::string error = textOf(object, "error");
    if (!error.empty()) {
        SetGeoError(item, kErrGeoInvalidResult, error);
        return;
    }
    item.GpsLookupCode = 0;
    item.SetGpsLookupMessage({});
    item.SetGpsCity(textOf(object, "city"));
    item.SetGpsState(textOf(object, "state"));
    item.SetGpsStateShort(textOf(object, "state_short"));
    item.SetGpsCountry(textOf(object, "country"));
    item.SetGpsCountryShort(textOf(object, "country_short"));
}

void FetchGpsLocations(TBatchList& list)
{
    FetchGpsLocationsWithProgress(list, {});
}

void FetchGpsLocationsWithProgress(TBatchList& list, const TGeoProgress& progress)
{
    TGPSCacher cacher(list, progress);
    cacher.LookupLocations();
}

} // namespace nmw
