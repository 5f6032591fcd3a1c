// Place names in real runs: a lookup that failed in the preview must not turn into an empty name
// that the real run applies and reports as OK.

#include <filesystem>

#include <gtest/gtest.h>

#include "app/config.h"
#include "batch/run/batch_runner.h"
#include "items/batch_list.h"
#include "methods/new_name.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"
#include "tags/gps_cacher.h"

namespace nmw {
namespace {

class GpsBatchTest : public testing::Test
{
protected:
    test::TTempDir dir;
    test::THttpsTestServer server;
    test::TScopedWebTransport transport{server.transport()};
    TConfigSettings savedConfig = Config();
    TBatchList list;
    TBatchMethodNewName method;
    TBatchRunner runner;

    GpsBatchTest()
    {
        Config().mainWebsite = "https://localhost";
        GeoFailureCount() = 0;
        test::writeFile(dir.file("a.jpg"), "a");
        TRenInfo& item = list.Add(std::make_unique<TRenInfo>(dir.file("a.jpg"), true));
        item.AnalyzeFile();
        item.GpsExists = true;
        item.SetGpsLatitudeDegrees(48.8566);
        item.SetGpsLongitudeDegrees(2.3522);
        method.Mask = "<GPS City>";
        runner.Items = &list;
        runner.Methods = {&method};
        runner.UndoFolder = dir.file("undo");
    }
    ~GpsBatchTest() override
    {
        static_cast<TConfigSettings&>(Config()) = savedConfig;
        GeoFailureCount() = 0;
    }

    void answer(std::string body)
    {
        server.setHandler([body](const test::THttpRecordedRequest&) {
            test::THttpReply reply;
            reply.body = body;
            return reply;
        });
    }
};

TEST_F(GpsBatchTest, FailedRequestIsTriedAgainOncePerRun)
{
    answer("<html>maintenance</html>");
    runner.Run(true);
    EXPECT_EQ(list[0].ErrorCode, kErrGeoNoResult);

    // Still failing: the real run asks once more, fails again and leaves the file alone.
    runner.Run(false);
    EXPECT_EQ(server.requests().size(), 2U);
    EXPECT_EQ(list[0].ErrorCode, kErrGeoNoResult);
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.jpg")));

    // Back again: the next run gets the name.
    answer(R"([{"city":"Paris","country":"France"}])");
    runner.Run(true);
    EXPECT_EQ(server.requests().size(), 3U);
    EXPECT_EQ(list[0].ErrorCode, kErrOk);
    EXPECT_EQ(list[0].NewName, "Paris.jpg");
}

TEST_F(GpsBatchTest, ServerRefusalStaysWithTheItemWithoutAskingAgain)
{
    answer(R"([{"error":"No location"}])");
    runner.Run(true);
    EXPECT_EQ(list[0].GetStatusText(), "Invalid result from geo server: No location");
    runner.Run(false);
    EXPECT_EQ(server.requests().size(), 1U);
    EXPECT_EQ(list[0].GetStatusText(), "Invalid result from geo server: No location");
    EXPECT_TRUE(std::filesystem::exists(dir.file("a.jpg")));
}

} // namespace
} // namespace nmw
