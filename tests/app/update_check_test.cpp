/*
 * Checks how an updater reads a server's answer, builds its query address and hands a result over
 * from a worker thread, and how the stored state decides whether another check is due. The answer
 * table replaces Fetch with a lambda, and the address tests only build text, so neither needs a
 * server. The thread tests either replace Fetch too or route the request to a loopback HTTPS
 * server, whose reply must be set before the thread starts. The state tests load, change and
 * reload a small key=value file in a temporary folder.
 */
#include "app/update_check.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include "app/app_info.h"
#include "app/config.h"
#include "app/lang.h"
#include "app/value_format.h"
#include "app/web_request.h"
#include "support/https_test_server.h"
#include "support/temp_dir.h"

namespace nmw {
namespace {

using namespace std::chrono_literals;

// The flag and the version are judged apart: the marker [UPDATE] anywhere in the answer sets the
// flag, while a version needs eight digits in brackets. So "noupdate[04250000]" gives 4.25 without
// an update, and "[UPDATE][0425000]" gives an update without a version.
TEST(Updater_ReadsAnswer, Table)
{
    struct Case
    {
        // A view with its own length, because the last row holds NUL bytes: NUL, 0xFF, the eight
        // characters of the marker and another NUL make 11.
        std::string_view answer;
        bool update;
        std::string expectedVersion;
    };
    // The eight digits form one number: 04250300 is 4250300, shown as 4.25.3. All zeros mean no
    // version, and a sign or space among the eight characters is refused, although a lenient
    // number parser would take both.
    const Case cases[] = {
        {"[UPDATE][04250000]", true, "4.25"},
        {"[UPDATE][04250300]", true, "4.25.3"},
        {"[UPDATE][12010000]\r\n", true, "12.01"},
        {"[UPDATE]", true, ""},
        {"OK", false, ""},
        {"", false, ""},
        {"[UPDATE][0425abcd]", true, ""},
        {"[UPDATE][00000000]", true, ""},
        {"[UPDATE][-0000001]", true, ""},
        {"[UPDATE][ 4250000]", true, ""},
        {"[UPDATE][0425000]", true, ""},
        // A small number is still a version: it must not trip the formatting.
        {"[UPDATE][00000500]", true, FormatVersion(500)},
        {"[UPDATE][99999999]", true, FormatVersion(99999999)},
        {"noupdate[04250000]", false, "4.25"},
        {"<html>[UPDATE] moved</html>", true, ""},
        {std::string_view("\0\xFF[UPDATE]\0", 11), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        TUpdater updater("https://localhost", "de");
        // Capturing c by reference is enough, because CheckForUpdate returns its result within the
        // same iteration.
        updater.Fetch = [&c](const std::string&, const std::atomic<bool>*) {
            return std::string(c.answer);
        };
        EXPECT_EQ(updater.CheckForUpdate(), c.update);
        EXPECT_EQ(updater.NewVersion, c.expectedVersion);
        EXPECT_EQ(TUpdater::ParseUpdateVersion(c.answer), c.expectedVersion);
    }
}

TEST(Updater_BuildsQuery, LanguageDefaultsToEnglishAndValuesCannotAddKeys)
{
    // The slash at the end of the address must go, or the path would begin with two.
    TUpdater updater("https://site.example/", "de");
    updater.ClientId = "3F2504E04F8911D39A0C0305E82C3301";
    EXPECT_EQ(updater.QueryUrl(), "https://site.example/softwareupdate?obj=16&ver=4240000"
                                  "&cli=3F2504E04F8911D39A0C0305E82C3301&lang=de");

    // An empty language is sent as en, so the lang key still has a value.
    TUpdater noLanguage("https://site.example", "");
    noLanguage.ClientId = "abc";
    EXPECT_TRUE(noLanguage.QueryUrl().ends_with("&cli=abc&lang=en"));

    // Unescaped, the & and = in the id would add a second ver key, and # would turn the rest into
    // a fragment. As %26, %3D and %23 they stay inside their own value.
    TUpdater hostile("https://site.example", "de&obj=1#");
    hostile.ClientId = "a&ver=1";
    EXPECT_EQ(hostile.QueryUrl(), "https://site.example/softwareupdate?obj=16&ver=4240000"
                                  "&cli=a%26ver%3D1&lang=de%26obj%3D1%23");
}

TEST(Updater_UsesConfiguredWebsite, OrBuiltInAddressWhenNoneIsSet)
{
    EXPECT_EQ(ProductWebsiteAddress(""), std::string(kProductWebsite));
    EXPECT_EQ(ProductWebsiteAddress("https://mirror.example//"), "https://mirror.example");

    // The configuration is shared by the whole process, so the old value is kept and put back at
    // the end. EXPECT checks let the function run on after a mismatch, so the last line is still
    // reached; an ASSERT here could skip it.
    const std::string saved = Config().mainWebsite;
    Config().mainWebsite = "https://mirror.example/";
    TUpdater updater;
    updater.ClientId = "c";
    EXPECT_EQ(
        updater.QueryUrl(),
        "https://mirror.example/softwareupdate?obj=16&ver=4240000&cli=c&lang=" +
            (TLang::CurrentLanguage().empty() ? std::string("en") : TLang::CurrentLanguage()));
    Config().mainWebsite.clear();
    EXPECT_TRUE(
        TUpdater().QueryUrl().starts_with(std::string(kProductWebsite) + "/softwareupdate?"));
    Config().mainWebsite = saved;
}

// The worker hands its result over through a queued signal, so these tests need an event loop on
// the test's own thread.
class UpdaterThreadTest : public testing::Test
{
protected:
    // Starts the thread and runs the event loop until its finished() has been delivered here.
    // Returns whether the delivery came, and on which thread.
    bool runUntilDelivered(TUpdaterThread& thread, bool& onThisThread)
    {
        bool delivered = false;
        QEventLoop loop;
        QObject receiver;
        // The receiver lives on this thread and finished() is emitted by the worker, so Qt queues
        // the call and the lambda runs inside loop.exec(). The receiver is declared last and
        // destroyed first, which cuts the connection before the captured loop and flag go away,
        // even after a timeout.
        QObject::connect(&thread, &QThread::finished, &receiver, [&] {
            delivered = true;
            // Written only on delivery, so callers must give the flag a starting value.
            onThisThread = QThread::currentThread() == app.thread();
            loop.quit();
        });
        // After 20 seconds the loop ends with delivered still false, so a lost signal fails the
        // test instead of hanging it.
        QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
        // The thread starts only after the connection is made, or a quick worker could finish
        // unnoticed.
        thread.start();
        loop.exec();
        return delivered;
    }

    // QCoreApplication keeps a reference to argc and goes on using argv, so both are members
    // declared before app: they are built earlier and destroyed later.
    int argc = 1;
    char name[16] = "nmw_app_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

TEST_F(UpdaterThreadTest, DeliversResultOnCreatingThread_FromLoopbackServer)
{
    test::THttpsTestServer server;
    // Declared after the server, so the route is undone before the server goes away.
    test::TScopedWebTransport route(server.transport());
    server.setReply({200, "[UPDATE][04250000]", {}, 0ms});

    TUpdaterThread thread("https://localhost", "de");
    thread.ClientId = "client1";
    bool onThisThread = false;
    ASSERT_TRUE(runUntilDelivered(thread, onThisThread));
    EXPECT_TRUE(onThisThread);
    EXPECT_TRUE(thread.UpdateAvailable);
    EXPECT_EQ(thread.NewVersion, "4.25");

    const auto requests = server.requests();
    // ASSERT guards the indexing below, and the count shows that one check sends one request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/softwareupdate?obj=16&ver=4240000&cli=client1&lang=de");
}

TEST_F(UpdaterThreadTest, ReportsNoUpdate_WhenCheckThrows)
{
    // The second thrower covers a handler that catches only std::exception: an int would slip past
    // it, leave the thread function and end the process.
    const TUpdateFetch throwers[] = {
        [](const std::string&, const std::atomic<bool>*) -> std::string {
            throw std::runtime_error("broken");
        },
        [](const std::string&, const std::atomic<bool>*) -> std::string { throw 42; },
    };
    for (const TUpdateFetch& fetch : throwers) {
        TUpdaterThread thread("https://localhost", "");
        thread.Fetch = fetch;
        // Old results are planted so that the test fails if the error path merely leaves the
        // fields alone.
        thread.UpdateAvailable = true;
        thread.NewVersion = "stale";
        bool onThisThread = false;
        ASSERT_TRUE(runUntilDelivered(thread, onThisThread));
        EXPECT_FALSE(thread.UpdateAvailable);
        EXPECT_EQ(thread.NewVersion, "");
    }
}

TEST_F(UpdaterThreadTest, ReportsNoUpdate_WhenSiteIsUnreachableOrAnswersNonsense)
{
    test::THttpsTestServer server;
    test::TScopedWebTransport route(server.transport());
    // The body alone would announce 4.25; the status 503 must outweigh it.
    server.setReply({503, "[UPDATE][04250000]", {}, 0ms});
    TUpdaterThread failing("https://localhost", "");
    bool onThisThread = false;
    ASSERT_TRUE(runUntilDelivered(failing, onThisThread));
    EXPECT_FALSE(failing.UpdateAvailable);

    // With status 200 the marker counts again, so the flag is set, but z is no digit and the
    // version stays empty.
    server.setReply({200, "[UPDATE][zzzzzzzz]", {}, 0ms});
    TUpdaterThread nonsense("https://localhost", "");
    ASSERT_TRUE(runUntilDelivered(nonsense, onThisThread));
    EXPECT_TRUE(nonsense.UpdateAvailable);
    EXPECT_EQ(nonsense.NewVersion, "");
}

TEST_F(UpdaterThreadTest, DestroyingRunningThread_CancelsQueryPromptly)
{
    test::THttpsTestServer server;
    test::TScopedWebTransport route(server.transport());
    // The reply is held back for 8 seconds, so the query is still open when the thread object is
    // destroyed.
    server.setReply({200, "[UPDATE][04250000]", {}, 8s});

    const auto start = std::chrono::steady_clock::now();
    {
        auto thread = std::make_unique<TUpdaterThread>("https://localhost", "");
        thread->start();
        // Gives the worker time to get its request going; the check below shows that it has not
        // ended by itself.
        QThread::msleep(200);
        EXPECT_TRUE(thread->isRunning());
    }
    // A destructor that waited for the reply would need about 8 seconds, so 4 tells cancelling
    // from waiting and leaves room for the sleep.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
}

} // namespace
} // namespace nmw

namespace nmw {
namespace {

TEST(UpdateState_Load_GivesDefaults, WhenFileIsMissingOrUnreadable)
{
    test::TTempDir dir;
    const TUpdateState missing = TUpdateState::Load(dir.file("update"));
    EXPECT_FALSE(missing.HasUpdate);
    EXPECT_EQ(missing.CurrentVersion, kAppVersion);
    EXPECT_EQ(missing.Time, 0);
    EXPECT_EQ(missing.Client, "");
    EXPECT_TRUE(missing.IsCheckDue(Now()));

    // Each bad value falls back on its own: yes is no flag, 4.24 no whole number and yesterday no
    // time, yet the client id survives. Time 0 makes a check due.
    const std::string path = dir.write(
        "update", "[update]\nhas_update=yes\ncurrentversion=4.24\ntime=yesterday\nclient=c1\n");
    const TUpdateState broken = TUpdateState::Load(path);
    EXPECT_FALSE(broken.HasUpdate);
    EXPECT_EQ(broken.CurrentVersion, kAppVersion);
    EXPECT_EQ(broken.Time, 0);
    EXPECT_EQ(broken.Client, "c1");
    EXPECT_TRUE(broken.IsCheckDue(Now()));
}

TEST(UpdateState_EnsureClientId_StoresOneIdOnce, KeepsOtherKeys)
{
    test::TTempDir dir;
    const std::string path = dir.write("update", "[update]\nwritecheck=7\n");
    TUpdateState state = TUpdateState::Load(path);
    const std::string id = TUpdateState::EnsureClientId(path, state);
    ASSERT_EQ(id.size(), 32u);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // Reloading shows that the id reached the file, and the second call must return it rather than
    // make a new one. The unrelated key has to survive the write.
    TUpdateState again = TUpdateState::Load(path);
    EXPECT_EQ(again.Client, id);
    EXPECT_EQ(TUpdateState::EnsureClientId(path, again), id);
    EXPECT_NE(test::readFile(path).find("writecheck=7"), std::string::npos);

    test::TTempDir other;
    TUpdateState fresh;
    EXPECT_NE(TUpdateState::EnsureClientId(other.file("update"), fresh), id);
}

TEST(UpdateState_RecordCheck_DecidesNextCheck, FreshForADayAndThisVersionOnly)
{
    test::TTempDir dir;
    const std::string path = dir.write("update", "[update]\nclient=c1\n");
    // Times count in days: adding 0.5 means twelve hours later, and 1.01 means a day and about 14
    // minutes.
    const TDateTime checkedAt = encodeDateTime({2024, 5, 17, 8, 30, 0, 0});
    TUpdateState::RecordCheck(path, true, "4.25", checkedAt);

    TUpdateState state = TUpdateState::Load(path);
    EXPECT_TRUE(state.HasUpdate);
    EXPECT_EQ(state.NewVersion, "4.25");
    EXPECT_EQ(state.Client, "c1");
    EXPECT_DOUBLE_EQ(state.Time, checkedAt);
    EXPECT_FALSE(state.IsCheckDue(checkedAt + 0.5));
    EXPECT_TRUE(state.HasFreshUpdate(checkedAt + 0.5));
    EXPECT_TRUE(state.IsCheckDue(checkedAt + 1.01));
    EXPECT_FALSE(state.HasFreshUpdate(checkedAt + 1.01));

    // A result recorded under another program version does not count, however recent it is.
    state.CurrentVersion = 4230000;
    EXPECT_TRUE(state.IsCheckDue(checkedAt + 0.5));
    EXPECT_FALSE(state.HasFreshUpdate(checkedAt + 0.5));

    // A later check without an update must also clear the stored version. The record is then only
    // half a day old, but without the flag it is no fresh update.
    TUpdateState::RecordCheck(path, false, "", checkedAt + 2);
    state = TUpdateState::Load(path);
    EXPECT_FALSE(state.HasUpdate);
    EXPECT_EQ(state.NewVersion, "");
    EXPECT_FALSE(state.HasFreshUpdate(checkedAt + 2.5));
}

} // namespace
} // namespace nmw
