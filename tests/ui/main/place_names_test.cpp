// The place-name lookup as the window runs it: a slow geo service shows the progress box, whose
// Cancel ends the lookup at once (the items it did not get to are marked), in English light and
// German dark.

#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/lang.h"
#include "app/web_request.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "support/https_test_server.h"
#include "tags/gps_cacher.h"
#include "ui/dialogs/progress.h"
#include "ui/gui_helper.h"
#include "ui/main/batch_runner_gui.h"
#include "ui/main/main_window.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

// Runs the place-name lookup against a local HTTPS server that answers too slowly, and cancels it
// from the progress box while the first request is waiting. Language, colours, server and website
// are set before the window opens; then two batches of items with positions are handed to
// TBatchRunnerGUI. GpsFetcher returns only when the lookup is over, so a timer started beforehand
// does the looking and clicking from inside that call. The outcome is read afterwards from the
// items, the box and the failure count.
class TPlaceNamesTest : public QObject, private test::TWindowTestFixture
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        beginTest();
        // The count is shared by the whole process and must start at zero for the final check to
        // mean anything.
        GeoFailureCount() = 0;
    }
    void cleanup()
    {
        endTest();
        // The German run switches to dark colours, which must not carry over into the next test.
        test::ResetLook();
        GeoFailureCount() = 0;
    }

    void cancelEndsASlowLookup_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English light") << QStringLiteral("en");
        QTest::newRow("German dark") << QStringLiteral("de");
    }

    void cancelEndsASlowLookup()
    {
        QFETCH(QString, language);
        const bool german = language == QStringLiteral("de");
        SetProgramFolder(NMW_BUILD_DIR);
        Config().language = language.toStdString();
        Config().colormode = german ? "dark" : "light";
        test::THttpsTestServer server;
        // Sends web requests to the test server for as long as this object lives.
        test::TScopedWebTransport transport(server.transport());
        test::THttpReply slow;
        slow.body = "[]";
        // Well beyond the 800 ms at which Cancel is clicked, so the first request is certainly
        // still open then.
        slow.delay = std::chrono::seconds(3);
        server.setReply(slow);
        Config().mainWebsite = "https://localhost";
        TNmwrMain& window = openWindow();

        TBatchList list;
        // Two full batches, so that one request is running and another is still to come when the
        // lookup is cancelled.
        for (int i = 0; i < 2 * static_cast<int>(kGeoBatchSize); ++i) {
            TRenInfo& item =
                list.Add(std::make_unique<TRenInfo>("/p/" + std::to_string(i) + ".jpg", true));
            item.GpsExists = true;
            // The latitudes differ by a thousandth of a degree, 10.000, 10.001 and so on, so no
            // two items share a position.
            item.SetGpsLatitudeDegrees(10 + i / 1000.0);
            item.SetGpsLongitudeDegrees(20);
            item.SetGpsLatitudeDirection("N");
            item.SetGpsLongitudeDirection("E");
        }

        QString caption;
        bool shown = false;
        // Must be started before GpsFetcher. Capturing the locals by reference works because that
        // call is still running when the timer fires.
        QTimer::singleShot(800, &window, [&] {
            TProgressAdd& box = window.ProgressAdd();
            shown = box.isVisible();
            caption = box.lblAddingFiles->text();
            QVERIFY(box.grab().save(test::ScreenshotFolder() +
                                    (german ? QStringLiteral("/place_names_german_dark.png")
                                            : QStringLiteral("/place_names_light.png"))));
            QVERIFY(box.btnCancel->isEnabled());
            box.btnCancel->click();
        });
        TBatchRunnerGUI runner(window);
        runner.GpsFetcher(list);

        // Checked out here because a failed check inside the timer callback would leave only the
        // callback, not the test.
        QVERIFY(shown);
        QCOMPARE(caption, german ? QStringLiteral("Ortsnamen werden abgefragt...")
                                 : QStringLiteral("Looking up place names..."));
        QVERIFY(!window.ProgressAdd().isVisible());
        // Cancelled during the first request: its items got no answer (an answer, "[]", would
        // have marked them 120), and the second was never sent.
        for (std::size_t i = 0; i < list.Count(); ++i)
            QCOMPARE(list[i].ErrorCode, kErrGeoNoResult);
        // Cancelling is the user's choice and must not count as a failure of the service.
        QCOMPARE(GeoFailureCount(), 0);
    }
};

} // namespace nmw

// Creates the application object and runs the slots once for each data row.
QTEST_MAIN(nmw::TPlaceNamesTest)
#include "place_names_test.moc"
