// Method entries, their titles and frames, the list's ownership of methods, the exception
// handler of the application object and the command-line split.

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

#include "app/config.h"
#include "methods/method_index.h"
#include "methods/new_name.h"
#include "methods/output_folder.h"
#include "ui/frames/method_frame.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/main/application.h"
#include "ui/main/main_window.h"
#include "ui/main/method_list.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

// Tests the method list without a main window: a TMethodList is placed over a plain widget, filled
// through addNewName, and its entries, headers, frames and methods are examined directly. Before
// each test init builds the environment, the container and the list in that order, and cleanup
// takes them down in reverse. Some slots need no list and check the title function, the
// application's handling of exceptions and the splitting of command-line arguments. The program
// has its own main because the exception test depends on TNmwrApplication being the application
// object.
class TMethodListTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;
    std::unique_ptr<QWidget> container_;
    std::unique_ptr<TMethodList> list_;

    // Appends unless an index is given, as 1000 lies beyond the end of the short lists used here.
    // The list owns the method, so the returned reference is good only until that entry is deleted
    // or the list is cleared.
    TBatchMethodNewName& addNewName(const char* mask, int index = 1000)
    {
        auto method = std::make_unique<TBatchMethodNewName>();
        method->Mask = mask;
        TMethodUI& entry = list_->AddMethod(std::move(method), index);
        return static_cast<TBatchMethodNewName&>(*entry.Method());
    }

private Q_SLOTS:
    void init()
    {
        env_ = std::make_unique<test::TUiTestEnv>();
        container_ = std::make_unique<QWidget>();
        list_ = std::make_unique<TMethodList>();
        // Must be set before the first AddMethod, which throws when the list has no container.
        list_->Container = container_.get();
    }

    void cleanup()
    {
        // The list goes first, while the container holding its frames still exists, and the
        // environment goes last.
        list_.reset();
        container_.reset();
        env_.reset();
    }

    // A description is shown whatever the setting. Without one, setting 0 shows the summary only
    // when the type occurs more than once, 1 shows it even for a single method, and 2 leaves it
    // out. The hint is the part after the type name, or empty.
    void titleShowsDescriptionOrSummaryBySetting()
    {
        TBatchMethodNewName method;
        struct Case
        {
            const char* description;
            int typeCount;
            int setting;
            const char* title;
            const char* hint;
        };
        const Case cases[] = {
            {"", 1, 0, "1: New Name", ""},
            {"", 2, 0, "1: New Name: <Name>", "<Name>"},
            {"", 1, 1, "1: New Name: <Name>", "<Name>"},
            {"", 2, 2, "1: New Name", ""},
            {"mine", 1, 2, "1: New Name: mine", "mine"},
            {"mine", 2, 0, "1: New Name: mine", "mine"},
        };
        for (const Case& c : cases) {
            method.Description = c.description;
            // Starts with a stale text to prove that the hint is overwritten even when the result
            // is empty.
            std::string hint = "old";
            QCOMPARE(MethodTitle(0, method, "<Name>", c.typeCount, c.setting, hint),
                     std::string(c.title));
            QCOMPARE(hint, std::string(c.hint));
        }
        std::string hint;
        // The index counts from zero, so 4 gives "5:". The description "mine" is still set from
        // the last case, which is why the empty summary has no effect.
        QCOMPARE(MethodTitle(4, method, "", 3, 1, hint), std::string("5: New Name: mine"));
    }

    void headersCountKindsAndSwitchActive()
    {
        addNewName("<Name>_a");
        list_->UpdateHeaders();
        // A single New Name method needs no summary in its title; the second one below makes the
        // summary appear so that the two can be told apart.
        QCOMPARE((*list_)[0].Header->Title, std::string("1: New Name"));
        addNewName("<Name>_b");
        list_->UpdateHeaders();
        QCOMPARE((*list_)[0].Frame->GetTypeCount(), 2);
        QCOMPARE((*list_)[1].Header->Title, std::string("2: New Name: <Name>_b"));

        int changes = 0;
        list_->OnChange = [&] { ++changes; };
        TMethodHeaderFrame& header = *(*list_)[0].Header;
        // The container is not shown, so the header is shown itself to receive the click, and the
        // button is later checked with isVisibleTo, which asks about visibility relative to the
        // header.
        header.show();
        // Clicking the checked button switches the method off, swaps the button for the unchecked
        // one and reports one change.
        QTest::mouseClick(header.btnChecked, Qt::LeftButton);
        QVERIFY(!(*list_)[0].Method()->Active);
        QCOMPARE(changes, 1);
        QVERIFY(header.btnUnchecked->isVisibleTo(&header));
        QCOMPARE(list_->ActiveCount(), 1);

        // Only the condition's active flag makes the title italic.
        (*list_)[0].Method()->Condition.SetPattern("x");
        QVERIFY(!header.TitleItalic());
        (*list_)[0].Method()->Condition.SetActive(true);
        QVERIFY(header.TitleItalic());
    }

    // The frame writes straight into the method and reports one change per edit; binding
    // reports none.
    void newNameFrameEditsItsMethod()
    {
        TBatchMethodNewName& method = addNewName("<Name>");
        // Changed behind the frame's back, so only the new binding below can bring the combo box
        // to index 1.
        method.ApplyTo = TApplyTo::extension;
        auto* frame = qobject_cast<TMethodFrameNewName*>((*list_)[0].Frame);
        QVERIFY(frame != nullptr);
        int changes = 0;
        // Installed before SetMethod, so a change reported by the binding itself would be counted.
        list_->OnChange = [&] { ++changes; };
        frame->SetMethod(&method);
        QCOMPARE(changes, 0);
        QCOMPARE(frame->cbApplyTo->currentIndex(), 1);
        // A single key, so exactly one change is expected. The character lands after the existing
        // text, giving "<Name>X".
        QTest::keyClicks(frame->edtNewName, QStringLiteral("X"));
        QCOMPARE(method.Mask, std::string("<Name>X"));
        QCOMPARE(changes, 1);
        QCOMPARE(frame->SummaryText(), std::string("<Name>X"));
    }

    void unknownMethodHasNoFrame()
    {
        TBatchMethodOutputFolder method;
        QWidget parent;
        try {
            CreateMethodFrame(method, &parent);
            // QFAIL records the failure and returns, so the catch below sees only an exception
            // from CreateMethodFrame.
            QFAIL("no exception");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("Unknown batch method: TBatchMethodOutputFolder"));
        }
        TMethodList noContainer;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 noContainer.AddMethod(std::make_unique<TBatchMethodNewName>(), 0));
    }

    // A deleted method goes together with its frames; the runner's list never owned it.
    void deletingReleasesMethodWithItsFrames()
    {
        // The third method is inserted at index 1, so the order is first, third, second.
        addNewName("first");
        addNewName("second");
        addNewName("third", 1);
        QCOMPARE(static_cast<TBatchMethodNewName*>(list_->Methods()[1])->Mask,
                 std::string("third"));
        // QPointer turns null when its object is destroyed, which makes the moment of deletion
        // visible.
        QPointer<TMethodFrame> frame = (*list_)[1].Frame;
        QPointer<TMethodHeaderFrame> header = (*list_)[1].Header;
        // Deleting from the entry's own delete button: the click is still running then.
        QObject::connect(header.data(), &TMethodHeaderFrame::deleteRequested, container_.get(),
                         [this] { list_->Delete(1); });
        header->show();
        QTest::mouseClick(header->btnDelete, Qt::LeftButton);
        // The entry leaves the list at once, but its widgets must outlive the click, because the
        // header's own signal is still being delivered. They are therefore deleted later.
        QCOMPARE(list_->Count(), 2);
        QVERIFY(frame != nullptr);
        // No event loop runs here, so the postponed deletions have to be carried out explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame == nullptr);
        QVERIFY(header == nullptr);
        // The entry "second" moved from 2 to 1 and its stored index has to follow.
        QCOMPARE((*list_)[1].Index, 1);

        // Clearing stores each kind's last settings as its defaults.
        list_->Clear();
        QCOMPARE(list_->Count(), 0);
        const TJson* defaults = Config().GetMethodDefaults("newname");
        QVERIFY(defaults != nullptr);
        // Both remaining methods are of the same kind, first and then second, and the later one's
        // settings are kept. Whether a method was active is not part of the defaults.
        QCOMPARE(defaults->value("mask", std::string()), std::string("second"));
        QVERIFY(!defaults->contains("active"));
    }

    void exceptionsReachTheOneHandler()
    {
        // Thrown from a timer callback, so it arises while the event loop delivers an event; the
        // waiting check below keeps that loop running until the message arrives.
        QTimer::singleShot(0, this, [] { throw std::runtime_error("boom"); });
        QTRY_VERIFY(!env_->messages.empty());
        QCOMPARE(env_->messages.back().text, QStringLiteral("Error\n\nboom"));
    }

    void commandLineSplit()
    {
        QTemporaryDir dir;
        // These must exist on disk because the split tells files from folders by looking. The
        // temporary QFile closes at the end of the statement and leaves an empty file.
        QFile(dir.filePath(QStringLiteral("text.txt"))).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("second.nmwr"))).open(QIODevice::WriteOnly);
        QDir(dir.path()).mkdir(QStringLiteral("sub"));
        const std::string base = QFile::encodeName(dir.path()).toStdString();
        // The first argument is taken as the method list by its extension, in any letter case and
        // even though no such file exists here. A later .nmwr counts as an ordinary file, the
        // folder loses its trailing slash and "missing" is dropped. Relative names are resolved
        // against base.
        TCommandLine line =
            SplitCommandLine({"LIST.NMWR", "text.txt", "second.nmwr", "sub/", "missing"}, base);
        QCOMPARE(line.methodListFile, base + "/LIST.NMWR");
        QCOMPARE(line.files, std::vector<std::string>({base + "/text.txt", base + "/second.nmwr"}));
        QCOMPARE(line.folders, std::vector<std::string>({base + "/sub"}));
        // A list in second place is not taken as the method list, and since this one does not
        // exist it is not among the files either.
        line = SplitCommandLine({"text.txt", "list.nmwr"}, base);
        QVERIFY(line.methodListFile.empty());
        QCOMPARE(line.files.size(), 1u);
    }
};

} // namespace nmw

int main(int argc, char** argv)
{
    // The application object has to exist before any widget is created and must outlive the test
    // object.
    nmw::TNmwrApplication app(argc, argv);
    nmw::TMethodListTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "method_list_test.moc"
