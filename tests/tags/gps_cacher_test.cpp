/*
 * Checks how place names are looked up for a list of photo items, using an HTTPS test server that
 * records the requests it gets. A test fills a list with items at computed coordinates, then reads
 * a place name or calls the lookup directly. Reading a name runs a hook that looks up the whole
 * list, and the server's handler builds the JSON answer from the keys in the request. The tests
 * then compare the recorded requests, the items' names and error codes, and the failure count.
 * Configuration, failure count and time limit outlive a single test, so the fixture puts them
 * back.
 */
#include "tags/gps_cacher.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/config.h"
#include "app/web_request.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "support/https_test_server.h"

namespace nmw {
namespace {

// The coordinates of item i: distinct for every i below 10,000,000.
void placeItem(TRenInfo& item, std::size_t i)
{
    item.GpsExists = true;
    // The steps are 0.0001 degrees, the precision of the four decimals in the request keys, so
    // neighbours get different keys. Item 1234 lies at latitude 10.0234 and longitude 20.0001.
    item.SetGpsLatitudeDegrees(10 + static_cast<double>(i % 1000) / 10000.0);
    item.SetGpsLongitudeDegrees(20 + static_cast<double>(i / 1000) / 10000.0);
    item.SetGpsLatitudeDirection("N");
    item.SetGpsLongitudeDirection("E");
}

test::THttpReply okReply(std::string body)
{
    test::THttpReply reply;
    reply.body = std::move(body);
    return reply;
}

// The decoded keys of the request's "xy" field.
std::vector<std::string> keysOf(const test::THttpRecordedRequest& request)
{
    // Searching for the field name skips a population field in front of it. Everything after "xy="
    // is taken as its value, so the field has to be present and the last one in the body.
    const std::size_t at = request.body.find("xy=");
    std::string encoded = request.body.substr(at + 3);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            // The two hex digits after the percent sign form one byte: %2C becomes a comma and %3B
            // a semicolon. Adding 2 here and 1 in the loop header moves past all three characters.
            decoded += static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += encoded[i];
        }
    }
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        const std::size_t semicolon = decoded.find(';', start);
        // For the last key semicolon is npos, and substr cuts the huge length down to what is
        // left. The result has one entry more than there are semicolons, so an empty field gives
        // one empty key.
        keys.push_back(decoded.substr(start, semicolon - start));
        if (semicolon == std::string::npos)
            break;
        start = semicolon + 1;
    }
    return keys;
}

// A geo service that names every coordinate after itself: city "C<key>", country "Land".
test::THttpReply nameEveryKey(const test::THttpRecordedRequest& request)
{
    // One object per key, in the order of the keys: answers are matched to items by position, and
    // a reply with too few objects is rejected as a whole.
    nlohmann::json reply = nlohmann::json::array();
    for (const std::string& key : keysOf(request))
        reply.push_back({{"city", "C" + key}, {"state", "S"}, {"state_short", "s"},
                         {"country", "Land"}, {"country_short", "LD"}});
    return okReply(reply.dump());
}

class GpsCacherTest : public testing::Test
{
protected:
    test::THttpsTestServer server;
    // Must stay below server: members are initialised in order of declaration, and this one is
    // built from the server. It is also destroyed first.
    test::TScopedWebTransport transport{server.transport()};
    // Copied before the constructor body runs, so it holds the settings as they were before
    // mainWebsite is changed.
    TConfigSettings savedConfig = Config();
    TBatchList list;
    TRenInfoHooks hooks;

    GpsCacherTest()
    {
        Config().mainWebsite = "https://localhost";
        GeoFailureCount() = 0;
        // The item that asked is ignored and the whole list is looked up, so one read fills in the
        // names of all items.
        hooks.OnGpsLookup = [this](TRenInfo&) { FetchGpsLocations(list); };
        server.setHandler(&nameEveryKey);
    }
    ~GpsCacherTest() override
    {
        // Assigns just the TConfigSettings part of the configuration, which is the part that was
        // saved.
        static_cast<TConfigSettings&>(Config()) = savedConfig;
        GeoFailureCount() = 0;
        GeoLookupTimeLimit() = kGeoLookupTimeLimit;
    }

    // count items; those for which withGps says so have coordinates. Reading a place name looks
    // up the whole list, as during a run.
    void addItems(std::size_t count, const std::function<bool(std::size_t)>& withGps = {})
    {
        // Starts at the present size, so count is the size the list ends up with, not the number
        // of items added.
        for (std::size_t i = list.Count(); i < count; ++i) {
            TRenInfo& item =
                list.Add(std::make_unique<TRenInfo>("/photos/" + std::to_string(i) + ".jpg", true));
            item.SetErrorCode(kErrOk);
            // An empty function tests as false, so without a filter each new item gets
            // coordinates.
            if (!withGps || withGps(i))
                placeItem(item, i);
            // The item keeps a pointer to the fixture's hooks; without it, reading a name would
            // not start the lookup set up in the constructor.
            item.Hooks = &hooks;
        }
    }

    std::vector<int> codes() const
    {
        std::vector<int> result;
        for (std::size_t i = 0; i < list.Count(); ++i)
            result.push_back(list[i].ErrorCode);
        return result;
    }
};

// Of 151 items, number 3 has no coordinates and takes no place in a request, which leaves 150
// keys: 70, 70 and 10.
TEST_F(GpsCacherTest, SendsSeventyKeysPerRequestAndFillsTheWholeList)
{
    server.setKeepAlive(true);
    addItems(151, [](std::size_t i) { return i != 3; });
    EXPECT_EQ(list[0].GpsCity(), "C10.0000,20.0000");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(keysOf(requests[0]).size(), 70U);
    EXPECT_EQ(keysOf(requests[1]).size(), 70U);
    EXPECT_EQ(keysOf(requests[2]).size(), 10U);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/geo");
    EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
    // The first request covers items 0 to 70 without 3, the second 71 to 140, so the third starts
    // with item 141 at latitude 10.0141.
    EXPECT_TRUE(requests[2].body.starts_with(
        "xy=10.0141%2C20.0000%3B10.0142%2C20.0000%3B10.0143%2C20.0000%3B"))
        << requests[2].body;
    // All three requests went over one connection.
    EXPECT_EQ(server.connections(), 1);

    for (std::size_t i = 0; i < list.Count(); ++i) {
        TRenInfo& item = list[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(item.GpsLocationFetched || i == 3);
        // These reads run through the hook again. Item 3 stays empty and must not cause a further
        // request, which the count at the end confirms.
        EXPECT_EQ(item.GpsCity(), i == 3 ? "" : "C" + item.LatitudeStr() + "," + item.LongitudeStr());
        EXPECT_EQ(item.ErrorCode, kErrOk);
    }
    EXPECT_EQ(list[150].GpsCountryShort(), "LD");
    EXPECT_EQ(list[150].GpsStateShort(), "s");
    // Looked up once per list.
    EXPECT_EQ(server.requests().size(), 3U);
}

TEST_F(GpsCacherTest, SendsThePopulationLimitOnlyAboveItsDefault)
{
    // A limit of 1000 sends no population field; 5000 is sent as 4999, one less than the setting.
    const std::pair<int, std::string_view> cases[] = {{1000, "xy="}, {5000, "population=4999&xy="}};
    for (const auto& [limit, start] : cases) {
        SCOPED_TRACE(limit);
        Config().imageGpsPopulationMin = limit;
        // A new list for each limit, because an item already marked as fetched would not be sent
        // again.
        TBatchList one;
        TRenInfo& item = one.Add(std::make_unique<TRenInfo>("/photos/a.jpg", true));
        placeItem(item, 0);
        server.clearRequests();
        FetchGpsLocations(one);
        ASSERT_EQ(server.requests().size(), 1U);
        EXPECT_EQ(server.requests()[0].body, std::string(start) + "10.0000%2C20.0000");
    }
}

TEST_F(GpsCacherTest, RepliesThatCannotBeUsedMarkTheirBatch)
{
    nlohmann::json oneShort = nlohmann::json::array();
    for (int i = 0; i < 69; ++i)
        oneShort.push_back({{"city", "x"}});
    nlohmann::json lastIsNumber = oneShort;
    // Now there are 70 elements for 70 keys, so the count is right and the wrong type of the last
    // one is what the reply is rejected for.
    lastIsNumber.push_back(1);
    struct TCase
    {
        std::string_view label;
        std::string reply;
        int code;
        std::string_view status;
        int failures;
    };
    // A wrong number of objects gives the invalid result code and leaves the failure count alone.
    // Replies that are not an array of objects count as one failure and give the no result code.
    const TCase cases[] = {
        {"69 objects for 70 keys", oneShort.dump(), kErrGeoInvalidResult,
         "Invalid result from geo server", 0},
        {"no JSON", "<html>busy</html>", kErrGeoNoResult, "No result from geo server", 1},
        {"not an array", R"({"city":"x"})", kErrGeoNoResult, "No result from geo server", 1},
        {"an element that is no object", lastIsNumber.dump(), kErrGeoNoResult,
         "No result from geo server", 1},
        {"empty reply", "", kErrGeoNoResult, "No result from geo server", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.label);
        GeoFailureCount() = 0;
        // The handler holds its own copy of the text, since the server lives longer than the cases
        // in this test body.
        server.setHandler([reply = c.reply](const test::THttpRecordedRequest&) {
            return okReply(reply);
        });
        TBatchList batch;
        for (std::size_t i = 0; i < 70; ++i)
            placeItem(batch.Add(std::make_unique<TRenInfo>("/p/" + std::to_string(i), true)), i);
        FetchGpsLocations(batch);
        for (std::size_t i = 0; i < batch.Count(); ++i) {
            ASSERT_EQ(batch[i].ErrorCode, c.code) << i;
            // Items are marked as fetched after a bad reply too, which keeps later reads from
            // asking again.
            ASSERT_TRUE(batch[i].GpsLocationFetched);
        }
        EXPECT_EQ(batch[5].GetStatusText(), c.status);
        EXPECT_EQ(GeoFailureCount(), c.failures);
    }
}

TEST_F(GpsCacherTest, TenthFailureStopsAllRequests)
{
    server.setHandler([](const test::THttpRecordedRequest&) {
        return okReply("not json");
    });
    // One below the limit, so the single bad reply to item 0 reaches it.
    GeoFailureCount() = kGeoMaxFailures - 1;
    // Item 1 has no coordinates yet and is left out of the first lookup, so it can still ask for
    // one after the limit is reached.
    addItems(2, [](std::size_t i) { return i == 0; });
    list[0].GpsCity();
    EXPECT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(GeoFailureCount(), kGeoMaxFailures);

    // Items that need a lookup later get 119 without a request, even from a good server.
    server.setHandler(&nameEveryKey);
    placeItem(list[1], 1);
    EXPECT_EQ(list[1].GpsCity(), "");
    EXPECT_EQ(list[1].ErrorCode, kErrGeoNoResult);
    EXPECT_EQ(server.requests().size(), 1U);
}

// The ten failures count within one lookup too: a server that fails every request is asked ten
// times, not once per 70 items, and the rest get 119 without a request.
TEST_F(GpsCacherTest, TenFailuresEndTheLookupThatMakesThem)
{
    server.setHandler([](const test::THttpRecordedRequest&) { return okReply("not json"); });
    // Twenty batches, twice as many as the ten failures allowed, so the lookup has to stop halfway
    // through the list.
    addItems(20 * kGeoBatchSize);
    FetchGpsLocations(list);
    EXPECT_EQ(server.requests().size(), std::size_t(kGeoMaxFailures));
    EXPECT_EQ(GeoFailureCount(), kGeoMaxFailures);
    EXPECT_EQ(codes(), std::vector<int>(list.Count(), kErrGeoNoResult));
}

// A server that takes its time: the lookup ends at its time limit, or when the progress says so,
// with 119 for every item it did not get to; neither counts as a failure of the server. Progress
// is reported while a request runs and once more at the end.
TEST_F(GpsCacherTest, TimeLimitAndCancelEndASlowLookup)
{
    test::THttpReply slow = okReply("[]");
    slow.delay = std::chrono::seconds(3);
    server.setReply(slow);
    // Removes the handler set by the fixture so that the slow fixed reply is used.
    server.setHandler({});
    addItems(3 * kGeoBatchSize);
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        server.clearRequests();
        // The first pass leaves the items marked as fetched; without clearing that, the second
        // pass would have nothing to look up.
        for (std::size_t i = 0; i < list.Count(); ++i)
            list[i].GpsLocationFetched = false;
        // Each pass has one cause for ending: 300 ms against a reply that takes 3 seconds, or the
        // normal limit with a callback that returns false.
        GeoLookupTimeLimit() = cancel ? kGeoLookupTimeLimit : std::chrono::milliseconds(300);
        std::vector<std::pair<std::size_t, std::size_t>> reports;
        FetchGpsLocationsWithProgress(list, [&](std::size_t done, std::size_t total) {
            reports.emplace_back(done, total);
            return !cancel;
        });
        // One request at most (it may not have reached the busy server before it was cancelled).
        EXPECT_LE(server.requests().size(), 1U);
        EXPECT_EQ(GeoFailureCount(), 0);
        EXPECT_EQ(codes(), std::vector<int>(list.Count(), kErrGeoNoResult));
        ASSERT_GE(reports.size(), 2U);
        EXPECT_EQ(reports.front(), std::make_pair(std::size_t(0), list.Count()));
        // Even a lookup cut short ends with a report of 210 of 210, because the items it did not
        // reach are settled with an error code.
        EXPECT_EQ(reports.back(), std::make_pair(list.Count(), list.Count()));
    }
}

TEST_F(GpsCacherTest, ProgressFollowsTheAnsweredRequests)
{
    server.setHandler([](const test::THttpRecordedRequest& request) {
        test::THttpReply reply = nameEveryKey(request);
        reply.delay = std::chrono::milliseconds(250);
        return reply;
    });
    // Makes 145 items and so three requests of 70, 70 and 5 keys.
    addItems(2 * kGeoBatchSize + 5);
    std::vector<std::size_t> done;
    FetchGpsLocationsWithProgress(list, [&](std::size_t answered, std::size_t total) {
        EXPECT_EQ(total, list.Count());
        done.push_back(answered);
        return true;
    });
    // Reports may repeat a number while a request is running, but must not go back. The value 70
    // has to turn up once the first request is answered.
    EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
    EXPECT_NE(std::find(done.begin(), done.end(), kGeoBatchSize), done.end());
    EXPECT_EQ(done.back(), list.Count());
    EXPECT_EQ(list[2 * kGeoBatchSize + 4].GpsCity().substr(0, 1), "C");
}

TEST_F(GpsCacherTest, ServerMessagesAndMissingNames)
{
    // The three objects belong to items 0, 1 and 2 by position. A null city and a numeric state
    // are read as empty names without spoiling the country beside them.
    server.setHandler([](const test::THttpRecordedRequest&) {
        return okReply(
            R"([{"error":"No location"},{"city":null,"country":"France","state":7},{"error":""}])");
    });
    addItems(3);
    list[0].GpsCity();
    EXPECT_EQ(list[0].GetStatusText(), "Invalid result from geo server: No location");
    EXPECT_EQ(list[1].ErrorCode, kErrOk);
    EXPECT_EQ(list[1].GpsCity(), "");
    EXPECT_EQ(list[1].GpsState(), "");
    EXPECT_EQ(list[1].GpsCountry(), "France");
    // An empty error text is no error.
    EXPECT_EQ(list[2].ErrorCode, kErrOk);
}

TEST_F(GpsCacherTest, ItemsFromPositionTenThousandOnAreNotSent)
{
    // Coordinates go to the last position still allowed, 9999, and to the two after it. The
    // request therefore holds one key, and the two beyond the limit get the invalid result code.
    addItems(kGeoMaxItems + 2, [](std::size_t i) { return i + 1 >= kGeoMaxItems; });
    list[kGeoMaxItems - 1].GpsCity();
    ASSERT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(keysOf(server.requests()[0]).size(), 1U);
    EXPECT_EQ(list[kGeoMaxItems - 1].ErrorCode, kErrOk);
    EXPECT_EQ(list[kGeoMaxItems].ErrorCode, kErrGeoInvalidResult);
    EXPECT_EQ(list[kGeoMaxItems + 1].ErrorCode, kErrGeoInvalidResult);
}

// With a plain http address nothing is sent, yet the attempt counts as a failure and the item gets
// the same code as after a useless reply.
TEST_F(GpsCacherTest, SiteAddressMustBeHttps)
{
    Config().mainWebsite = "http://localhost";
    addItems(1);
    list[0].GpsCity();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(list[0].ErrorCode, kErrGeoNoResult);
    EXPECT_EQ(GeoFailureCount(), 1);
}

} // namespace
} // namespace nmw
