#include "app/web_request.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "support/https_test_server.h"

namespace nmw {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// In form values a space becomes "+", so a real plus must be sent as %2B. Text is escaped byte by
// byte, which makes two escapes of one accented letter; "*", "@", "_", "." and "-" pass unchanged,
// but "~" does not.
TEST(FormUrlEncode_EncodesFormValues, Table)
{
    struct Case
    {
        std::string_view input, expected;
    };
    constexpr Case kCases[] = {
        {"a b+c", "a+b%2Bc"},
        {"\xC3\xA9", "%C3%A9"},
        {"x*y_1.2-3", "x*y_1.2-3"},
        {"me@host", "me@host"},
        {"52.37,4.89;48.85,2.35", "52.37%2C4.89%3B48.85%2C2.35"},
        {"~/a&b=c", "%7E%2Fa%26b%3Dc"},
        {"", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(FormUrlEncode(c.input), c.expected);
    }
}

// Differs from the form encoding in several characters: a space is %20, "_" is escaped and "@"
// too, while "!$'()*," stay as they are.
TEST(UrlPercentEncode_EncodesQueryTexts, Table)
{
    struct Case
    {
        std::string_view input, expected;
    };
    // The last row states its length of 3 because a view made from the literal alone would end at
    // the zero byte and never test %00.
    constexpr Case kCases[] = {
        {"a b_c", "a%20b%5Fc"},
        {"x-y.z", "x-y.z"},
        {"\xC3\xA9!$'()*,", "%C3%A9!$'()*,"},
        {"\"#%&+/:;<=>?@[\\]^`{|}~",
         "%22%23%25%26%2B%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E"},
        {std::string_view("\t\x7F\0", 3), "%09%7F%00"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(UrlPercentEncode(c.input), c.expected);
    }
}

TEST(HttpsPost_Throws_WhenUrlIsNotHttps, ExactLowerCasePrefix)
{
    // The prefix is compared exactly, so even HTTPS in capitals is refused.
    for (const char* url : {"http://localhost/geo", "HTTPS://localhost/geo", "localhost/geo", ""}) {
        SCOPED_TRACE(url);
        try {
            (void)TWinDownloadFile::HttpsPost(url, "a=1");
            // FAIL returns from the test, so the URLs after a wrongly accepted one are not tried.
            FAIL() << "no exception";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "URL must start with https://");
        }
    }
}

class WebRequestTest : public testing::Test
{
protected:
    test::THttpsTestServer server;
    // Must be declared after server: it is built from the server's transport and is destroyed
    // first.
    test::TScopedWebTransport route{server.transport()};
};

TEST_F(WebRequestTest, HttpPostForm_SendsExactBody_ToLoopbackServer)
{
    // The last field is the time the server waits before it answers; the slow-reply tests below
    // set it to seconds.
    server.setReply({200, "[{\"city\":\"Amsterdam\"}]", {}, 0ms});
    const std::string reply = HttpPostForm(
        "https://localhost/geo", {{"population", "4999"}, {"xy", "52.37,4.89;48.85,2.35"}});
    EXPECT_EQ(reply, "[{\"city\":\"Amsterdam\"}]");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const test::THttpRecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/geo");
    // The pairs keep their order and only the separators between them stay bare: the comma and
    // semicolon inside the value arrive as %2C and %3B.
    EXPECT_EQ(request.body, "population=4999&xy=52.37%2C4.89%3B48.85%2C2.35");
    EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(request.headers.at("user-agent"), "Namewright 4.24");
    // No port appears although the server listens on another one, because the transport redirects
    // the connection and leaves the URL alone.
    EXPECT_EQ(request.headers.at("host"), "localhost");
}

TEST_F(WebRequestTest, HttpsPost_PostsToRoot_WhenUrlHasNoPath)
{
    server.setReply({200, "ok", {}, 0ms});
    EXPECT_EQ(TWinDownloadFile::HttpsPost("https://localhost", "a=1"), "ok");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/");
    EXPECT_EQ(requests[0].body, "a=1");
}

TEST_F(WebRequestTest, HttpsPost_ReturnsErrorPage_WhenServerAnswersWithError)
{
    server.setReply({500, "<h1>Internal error</h1>", {}, 0ms});
    // A POST hands back the body whatever the status, so callers cannot tell an error page from an
    // answer; HttpGetText gives empty text for a 404.
    EXPECT_EQ(HttpPost("https://localhost/geo", "x=1"), "<h1>Internal error</h1>");
}

TEST_F(WebRequestTest, HttpsPost_RequestsNothing_WhenUrlNamesAPort)
{
    // The port is the server's real one, so the missing request is due to the URL being refused
    // and not to a wrong address.
    EXPECT_EQ(HttpPost("https://localhost:" + std::to_string(server.port()) + "/geo", "x=1"), "");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(WebRequestTest, HttpGetText_ReturnsContent_OrEmptyOnHttpError)
{
    server.setReply({200, "[UPDATE][04250000]", {}, 0ms});
    EXPECT_EQ(HttpGetText("https://localhost/softwareupdate?obj=16"), "[UPDATE][04250000]");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/softwareupdate?obj=16");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "Namewright 4.24");

    server.setReply({404, "not here", {}, 0ms});
    EXPECT_EQ(HttpGetText("https://localhost/softwareupdate"), "");

    // Plain HTTP is never spoken, even where a server would be reached.
    TWebTransport plain = server.transport();
    // Without this entry for port 80 the request could fail merely for want of a listener, which
    // would prove nothing.
    plain.connectTo.push_back("localhost:80:127.0.0.1:" + std::to_string(server.port()));
    test::TScopedWebTransport route(plain);
    const int before = server.connections();
    EXPECT_EQ(HttpGetText("http://localhost/softwareupdate"), "");
    // Connections are counted, not requests, since plain HTTP sent to a TLS port would not be
    // recorded as a request either.
    EXPECT_EQ(server.connections(), before);
}

TEST_F(WebRequestTest, Requests_Fail_WhenCertificateIsNotTrusted)
{
    // The certificate is checked against the authorities given, and only those.
    test::THttpsTestServer stranger;
    // A copy that differs in the authority alone, so nothing else can explain the failure.
    TWebTransport wrongAuthority = server.transport();
    wrongAuthority.caCertificatesPem = stranger.caPem();
    test::TScopedWebTransport wrong(wrongAuthority);
    server.setReply({200, "secret", {}, 0ms});

    EXPECT_EQ(HttpPost("https://localhost/geo", "x=1"), "");
    EXPECT_EQ(HttpGetText("https://localhost/x"), "");
    EXPECT_TRUE(server.requests().empty());
    EXPECT_GE(server.failedHandshakes(), 1);
}

TEST_F(WebRequestTest, Requests_Fail_WhenHostNameDoesNotMatchCertificate)
{
    // The certificate names localhost and 127.0.0.1; connecting as another host must fail.
    TWebTransport otherHost = server.transport();
    // The name leads to the real server and the right authority is kept, which leaves the host
    // name as the one thing that is wrong.
    otherHost.connectTo = {"example.invalid:443:127.0.0.1:" + std::to_string(server.port())};
    test::TScopedWebTransport route(otherHost);
    server.setReply({200, "secret", {}, 0ms});
    EXPECT_EQ(HttpPost("https://example.invalid/geo", "x=1"), "");
    EXPECT_TRUE(server.requests().empty());
    // Shows that the server was reached, so the failure is not one of looking up the name.
    EXPECT_GE(server.connections(), 1);
}

TEST_F(WebRequestTest, Requests_GiveEmptyText_WhenServerIsTooSlow)
{
    TWebTransport impatient = server.transport();
    impatient.totalTimeout = 500ms;
    test::TScopedWebTransport route(impatient);
    server.setReply({200, "late", {}, 3s});

    const auto start = Clock::now();
    EXPECT_EQ(HttpPost("https://localhost/geo", "x=1"), "");
    // The bound lies between the 500 ms limit and the 3 s reply: it leaves room for a slow
    // machine, yet waiting for the reply would exceed it.
    EXPECT_LT(Clock::now() - start, 2500ms);
}

TEST_F(WebRequestTest, Requests_GiveEmptyText_WhenNothingListens)
{
    // A port that was just free: the connection is refused at once.
    std::uint16_t closedPort = 0;
    {
        // Lives only in this block; its end closes the listener and frees the port.
        test::THttpsTestServer gone;
        closedPort = gone.port();
    }
    TWebTransport nowhere = server.transport();
    nowhere.connectTo = {"localhost:443:127.0.0.1:" + std::to_string(closedPort)};
    test::TScopedWebTransport route(nowhere);
    EXPECT_EQ(HttpGetText("https://localhost/x"), "");
    EXPECT_EQ(HttpPost("https://localhost/x", "x=1"), "");
}

TEST_F(WebRequestTest, DownloadToString_Stops_WhenCancelled)
{
    server.setReply({200, "late", {}, 5s});
    std::atomic<bool> cancel{false};
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(200ms);
        cancel = true;
    });
    const auto start = Clock::now();
    // The flag is set after 200 ms while the reply takes 5 s, so returning within 3 s means the
    // wait itself was interrupted.
    EXPECT_EQ(TWinDownloadFile::DownloadToString("https://localhost/x", &cancel), "");
    EXPECT_LT(Clock::now() - start, 3s);
    // The checks above are EXPECT and not ASSERT so that this line is reached: destroying a thread
    // that was not joined ends the program, and the thread uses the local flag.
    canceller.join();
}

// Replies are capped: the update and lookup answers are small, and a huge reply is a failure, not
// something to hold whole in memory.
TEST_F(WebRequestTest, Requests_GiveEmptyText_WhenTheReplyIsTooLarge)
{
    const std::string largest(static_cast<std::size_t>(kMaxWebReplyBytes), 'r');
    server.setReply({200, largest, {}, 0ms});
    // A reply of exactly the limit is accepted and one byte more is refused. Sizes are compared so
    // that a failure prints two numbers instead of the whole reply.
    EXPECT_EQ(HttpGetText("https://localhost/big").size(), largest.size());
    server.setReply({200, largest + "r", {}, 0ms});
    EXPECT_TRUE(HttpGetText("https://localhost/big").empty());
    // An oversized reply is dropped whole, not cut to the limit, for a POST as well.
    EXPECT_TRUE(HttpPost("https://localhost/big", "a=1").empty());
}

} // namespace
} // namespace nmw
