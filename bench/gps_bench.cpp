// Budget: the first place name read in a preview looks up the whole list while the user waits, so
// 10,000 items with distinct coordinates must be looked up within 2 seconds, over the loopback
// server (the figure leaves the network out: it is the program's own share of the time).
//
// Run by hand for the figures: build/bench/bench/gps_bench. Prints
// "gps lookup 10000 items: <seconds> s in <requests> requests" and the number of connections the
// requests took. CTest runs it with --smoke (200 items).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/config.h"
#include "bench_support.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "support/https_test_server.h"
#include "tags/gps_cacher.h"

namespace {

using namespace nmw;

// A geo service that answers every coordinate with one place.
test::THttpReply answerAll(const test::THttpRecordedRequest& request)
{
    const std::size_t keys =
        request.body.empty() ? 0 : 1 + static_cast<std::size_t>(std::count(
                                           request.body.begin(), request.body.end(), '%')) / 2;
    nlohmann::json places = nlohmann::json::array();
    for (std::size_t i = 0; i < keys; ++i)
        places.push_back({{"city", "Lyon"}, {"state", "Auvergne-Rhône-Alpes"},
                          {"state_short", "ARA"}, {"country", "France"},
                          {"country_short", "FR"}});
    test::THttpReply reply;
    reply.body = places.dump();
    return reply;
}

} // namespace

int main(int argc, char** argv)
{
    bool smoke = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
    const std::size_t count = smoke ? 200 : 10000;

    test::THttpsTestServer server;
    server.setKeepAlive(true);
    server.setHandler(&answerAll);
    test::TScopedWebTransport transport(server.transport());
    Config().mainWebsite = "https://localhost";

    TBatchList list;
    for (std::size_t i = 0; i < count; ++i) {
        TRenInfo& item =
            list.Add(std::make_unique<TRenInfo>("/nonexistent/gps/" + std::to_string(i), true));
        item.GpsExists = true;
        item.SetGpsLatitudeDegrees(40 + static_cast<double>(i % 100) / 1000.0);
        item.SetGpsLongitudeDegrees(5 + static_cast<double>(i / 100) / 1000.0);
        item.SetGpsLatitudeDirection("N");
        item.SetGpsLongitudeDirection("E");
    }

    const auto start = bench::TClock::now();
    FetchGpsLocations(list);
    const double seconds = bench::secondsSince(start);

    std::size_t named = 0;
    for (std::size_t i = 0; i < list.Count(); ++i)
        if (list[i].GpsCountryShort() == "FR")
            ++named;
    std::printf("gps lookup %zu items: %.3f s in %zu requests\n", count, seconds,
                server.requests().size());
    std::printf("connections: %d\n", server.connections());
    if (named != count) {
        std::fprintf(stderr, "only %zu of %zu items were named\n", named, count);
        return 1;
    }
    return 0;
}
