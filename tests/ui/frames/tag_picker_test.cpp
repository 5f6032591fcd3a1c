// The tag picker: inserting into an edit and into a code editor, favourites, the remembered tab
// and the "More" names of a tab.

#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTabWidget>
#include <QtTest>

// The code editor's header spells Qt's keywords, which this build switches off.
#define slots Q_SLOTS
#define signals Q_SIGNALS
#include <Qsci/qsciscintilla.h>
#undef slots
#undef signals

#include "app/config.h"
#include "metadata/meta_data.h"
#include "methods/new_name.h"
#include "tags/tag_editing.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/frames/insert_tag.h"
#include "ui/frames/method_frame_new_name.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

namespace {

TBLabel* labelFor(const TInsertTag& picker, int tab, const std::string& tagText)
{
    for (TBLabel* label : picker.TabLabels(tab))
        if (label->TagText == tagText)
            return label;
    return nullptr;
}

// What Qt draws as markup: a rich label, or one left to guess whose text starts like an element.
bool drawnAsRichText(const QLabel& label)
{
    return label.textFormat() == Qt::RichText ||
           (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(label.text()));
}

void click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, 4));
}

} // namespace

class TTagPickerTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;

private Q_SLOTS:
    void init() { env_ = std::make_unique<test::TUiTestEnv>(); }
    void cleanup() { env_.reset(); }

    // The New name frame's picker: the tag lands at the caret, the caret after it, the method
    // takes the new text; a selection stays and the tag goes at its start, counted in
    // characters after a non-ASCII letter.
    void insertsIntoTheNameEdit()
    {
        TBatchMethodNewName method;
        TMethodFrameNewName frame(nullptr);
        frame.SetMethod(&method);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QLineEdit* edit = frame.edtNewName;
        edit->setText(QStringLiteral("IMG_"));
        edit->setCursorPosition(4);
        TBLabel* incNr = labelFor(*frame.TagPicker, kDefaultTabIndex, "<Inc Nr:1>");
        QVERIFY(incNr != nullptr);
        QCOMPARE(incNr->text(), QStringLiteral("<Inc Nr> - Incrementing number"));
        click(incNr);
        QCOMPARE(edit->text(), QStringLiteral("IMG_<Inc Nr:1>"));
        QCOMPARE(edit->cursorPosition(), 14);
        QCOMPARE(method.Mask, std::string("IMG_<Inc Nr:1>"));

        edit->setText(QStringLiteral("\u00e9abc"));
        edit->setSelection(1, 2);
        click(labelFor(*frame.TagPicker, kDefaultTabIndex, "<Name>"));
        QCOMPARE(edit->text(), QStringLiteral("\u00e9<Name>abc"));
        QCOMPARE(edit->cursorPosition(), 7);

        edit->setEnabled(false);
        click(incNr);
        QCOMPARE(edit->text(), QStringLiteral("\u00e9<Name>abc"));

        QVERIFY(frame.grab().save(test::ScreenshotFolder() + QStringLiteral("/tag_picker.png")));
    }

    // In the text field value dialog a link chosen with Return puts its tag into the pattern;
    // the dialog stays open (Return does not reach its OK button).
    void returnOnALinkInTheDialog()
    {
        QLineEdit field;
        field.setText(QStringLiteral("a"));
        QString pattern;
        bool stillOpen = false;
        env_->dialogAnswer = [&](QDialog& d) {
            auto& dialog = static_cast<TInsertTagWnd&>(d);
            dialog.show();
            dialog.activateWindow();
            if (!QTest::qWaitForWindowActive(&dialog))
                return static_cast<int>(QDialog::Rejected);
            TBLabel* name = labelFor(*dialog.TagPicker, kDefaultTabIndex, "<Name>");
            name->setFocus(Qt::TabFocusReason);
            QTest::keyClick(name, Qt::Key_Return);
            pattern = dialog.edtPattern->text();
            stillOpen = dialog.isVisible();
            return static_cast<int>(QDialog::Rejected);
        };
        TInsertTagWnd dialog;
        dialog.EditField(&field, false, nullptr);
        QCOMPARE(pattern, QStringLiteral("a<Name>"));
        QVERIFY(stillOpen);
    }

    // A non-ASCII favourite goes into the code editor whole, at the caret, as one undo step.
    void favouriteEntersCodeEditorWhole()
    {
        Config().favTags = {"<Ünïcode Fïeld>"};
        TInsertTag picker;
        QsciScintilla editor;
        editor.setText(QStringLiteral("ab"));
        editor.setCursorPosition(0, 1);
        picker.TargetEditor = &editor;
        const std::vector<TBLabel*> favs = picker.TabLabels(kFavTabIndex);
        QCOMPARE(favs.size(), std::size_t(1));
        picker.InsertTagClick(*favs.front());
        QCOMPARE(editor.text(), QStringLiteral("a<Ünïcode Fïeld>b"));
        // The caret after the tag: 1 + 18 bytes of UTF-8.
        QCOMPARE(editor.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 19L);
        editor.undo();
        QCOMPARE(editor.text(), QStringLiteral("ab"));
    }

    // Adding, moving and removing favourites through the pop-up menu; the Fav tab shows only
    // with favourites.
    void favouritesThroughThePopup()
    {
        TInsertTag picker;
        QVERIFY(!picker.PageControl1->isTabVisible(kFavTabIndex));
        for (const char* tag : {"<Name>", "<Ext>"}) {
            TBLabel* label = labelFor(picker, kDefaultTabIndex, tag);
            picker.TagPopupPopup(label);
            QVERIFY(picker.mniAddToFav->isVisible());
            QVERIFY(!picker.mniRemoveFromFav->isVisible());
            picker.mniAddToFav->trigger();
        }
        QCOMPARE(Config().favTags, (std::vector<std::string>{"<Name>", "<Ext>"}));
        QVERIFY(picker.PageControl1->isTabVisible(kFavTabIndex));
        picker.TagPopupPopup(labelFor(picker, kDefaultTabIndex, "<Name>"));
        QVERIFY(!picker.mniAddToFav->isVisible());

        picker.TagPopupPopup(picker.TabLabels(kFavTabIndex)[0]);
        QVERIFY(picker.mniRemoveFromFav->isVisible());
        QVERIFY(picker.mniMove->menuAction()->isVisible());
        picker.mniMoveDown->trigger();
        QCOMPARE(Config().favTags, (std::vector<std::string>{"<Ext>", "<Name>"}));
        QCOMPARE(picker.TabLabels(kFavTabIndex)[0]->text(), QStringLiteral("<Ext>"));

        for (int i = 0; i < 2; ++i) {
            picker.TagPopupPopup(picker.TabLabels(kFavTabIndex)[0]);
            picker.mniRemoveFromFav->trigger();
        }
        QVERIFY(Config().favTags.empty());
        QVERIFY(picker.TabLabels(kFavTabIndex).empty());
        QVERIFY(!picker.PageControl1->isTabVisible(kFavTabIndex));
    }

    // The last tab comes back in a new picker; the Fav tab only while there are favourites.
    void lastTabComesBack()
    {
        {
            TInsertTag picker;
            QTest::qWait(1);
            picker.PageControl1->setCurrentIndex(4);
        }
        QCOMPARE(Config().inserttagPageindex, 4);
        {
            TInsertTag picker;
            QTRY_COMPARE(picker.PageControl1->currentIndex(), 4);
        }
        Config().inserttagPageindex = kFavTabIndex;
        TInsertTag picker;
        QTest::qWait(1);
        QCOMPARE(picker.PageControl1->currentIndex(), kDefaultTabIndex);
    }

    // Every label on every tab and in every "More" list reads as the tag it inserts: "<Title>"
    // and "<Img DateOriginal>" are no HTML elements (they were drawn as an empty line and a
    // broken image).
    void everyLabelIsPlainText()
    {
        TMetaDataDictionary image;
        image.FileTypes = {TMetaFileType::mftImage};
        for (const char* name : {"Img Artist", "Title", "b"})
            image.AddValue(name, "x");
        Config().favTags = {"<Img Year>", "<b>"};
        TInsertTag picker;
        picker.resize(400, 600);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QStringList rich;
        int seen = 0;
        for (int tab = 0; tab < picker.PageControl1->count(); ++tab) {
            picker.PageControl1->setCurrentIndex(tab);
            picker.ToggleMore(tab);
            QCoreApplication::processEvents();
            for (QLabel* label : picker.PageControl1->widget(tab)->findChildren<QLabel*>()) {
                if (!label->isVisible())
                    continue;
                ++seen;
                if (drawnAsRichText(*label))
                    rich << label->text();
            }
        }
        QVERIFY(seen > 100);
        QVERIFY2(rich.isEmpty(), qPrintable(rich.join(QStringLiteral(", "))));
        const std::vector<TBLabel*> imageLabels = picker.TabLabels(4);
        QVERIFY(std::any_of(imageLabels.begin(), imageLabels.end(), [](const TBLabel* label) {
            return label->text().startsWith(QStringLiteral("<Img DateOriginal>")) &&
                   label->textFormat() == Qt::PlainText;
        }));
    }

    // "More" on the Image tab lists the image field names seen so far that the tab does not
    // already show; a kind without names says so once.
    void moreListsRegistryNames()
    {
        TMetaDataDictionary image;
        image.FileTypes = {TMetaFileType::mftImage};
        for (const char* name : {"Model", "Make", "Title"})
            image.AddValue(name, "x");
        TInsertTag picker;
        constexpr int kImageTab = 4;
        constexpr int kDocTab = 6;
        picker.ToggleMore(kImageTab);
        std::vector<std::string> shown;
        for (TBLabel* label : picker.MoreLabels(kImageTab))
            shown.push_back(label->TagText);
        QVERIFY(std::find(shown.begin(), shown.end(), "<Make>") != shown.end());
        QVERIFY(std::find(shown.begin(), shown.end(), "<Model>") != shown.end());
        QVERIFY(std::find(shown.begin(), shown.end(), "<Title>") == shown.end());
        picker.ToggleMore(kImageTab);
        QVERIFY(picker.MoreLabels(kImageTab).empty());

        if (TMetaDataDictionary::GetAllKeyNamesOfKind(TMetaFileType::mftDocument).empty()) {
            picker.ToggleMore(kDocTab);
            picker.ToggleMore(kDocTab);
            picker.ToggleMore(kDocTab);
            QCOMPARE(picker.findChildren<QLabel*>(QStringLiteral("lblNoMoreTags")).size(), 1);
        }
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TTagPickerTest)
#include "tag_picker_test.moc"
