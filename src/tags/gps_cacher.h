#pragma once

// Place names for GPS coordinates. Files keep coordinates, not names: the geo service of the
// product web site turns them into city, state and country. The lookup runs the first time a
// place name is read during a run and then serves the whole list: every item with coordinates
// that has not been looked up is sent, 70 coordinates per HTTPS form POST to <site>/geo, and the
// reply (a JSON array with one object per coordinate, in order) is written into the items.
//
// A failed lookup marks the items: 119 "No result from geo server" when the request or its reply
// failed (the items are tried again once in the next run), 120 "Invalid result from geo server"
// when the server answered but not with names for them. Either outcome stays with the item and
// is set again whenever a later run reads its place names. After ten failed requests the program
// stops asking the service until it is restarted, also in the middle of a lookup; and a lookup
// ends after kGeoLookupTimeLimit whatever the server does. The items it did not get to get 119.
// Each request runs on a thread of its own while the calling thread reports progress, so the
// window that waits can show it and cancel the lookup.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace nmw {

class TBatchList;
class TRenInfo;
class TWebSession;

// Coordinates per request.
inline constexpr std::size_t kGeoBatchSize = 70;
// Items at this list position or later are never sent.
inline constexpr std::size_t kGeoMaxItems = 10000;
// Failed requests after which the service is no longer asked.
inline constexpr std::int32_t kGeoMaxFailures = 10;

// How long one lookup may take in all; the requests still running then are cancelled.
inline constexpr std::chrono::milliseconds kGeoLookupTimeLimit{120'000};

// Failed requests since the program started; never reset by the program (tests do).
std::int32_t& GeoFailureCount();
// The time limit in force: kGeoLookupTimeLimit (tests shorten it).
std::chrono::milliseconds& GeoLookupTimeLimit();

// Told on the calling thread how far a lookup has come: done of total coordinates answered, a few
// times a second while a request runs, and once more with done == total when the lookup ends.
// Answering false cancels it.
using TGeoProgress = std::function<bool(std::size_t done, std::size_t total)>;

class TGPSCacher
{
public:
    using TCoordinates = std::vector<std::pair<std::string, TRenInfo*>>;

    explicit TGPSCacher(TBatchList& list, TGeoProgress progress = {});
    ~TGPSCacher();
    TGPSCacher(const TGPSCacher&) = delete;
    TGPSCacher& operator=(const TGPSCacher&) = delete;

    // Looks up every item of the list that needs it, in requests of kGeoBatchSize coordinates.
    void LookupLocations();
    // (coordinate key "lat,lng", item) for every item with GPS data not looked up yet; items
    // that may not be sent (position, failure count) get their error here instead.
    TCoordinates CollectCoordinates();
    // Sends one request and applies its reply to the items of batch; false when the request was
    // cancelled or cut off by the time limit (its items then get 119).
    bool LookupGeoBatch(const TCoordinates& batch);
    // Marks item as looked up with status code (119 or 120) and message.
    static void SetGeoError(TRenInfo& item, int code, const std::string& message = {});
    // One object of the reply: the server's "error" text, or the five place names.
    static void ApplyGeoResult(TRenInfo& item, const nlohmann::json& object);

private:
    // Waits for the request on its thread, reporting progress; false when it had to be cancelled.
    bool waitForReply(std::string& reply, const std::string& url, const std::string& body);

    TBatchList& list_;
    TGeoProgress progress_;
    // One connection for all the requests of a lookup.
    std::unique_ptr<TWebSession> session_;
    std::chrono::steady_clock::time_point deadline_;
    std::size_t done_ = 0;
    std::size_t total_ = 0;
};

// The lookup for list; what the batch runner calls when a place name is first read in a run.
void FetchGpsLocations(TBatchList& list);
// The same, telling progress how far it has come (the window shows it and can cancel).
void FetchGpsLocationsWithProgress(TBatchList& list, const TGeoProgress& progress);

} // namespace nmw
