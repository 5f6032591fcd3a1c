// The "Text field value" dialog: how it opens on a field's value, the tag grid writing back into
// the pattern, saved patterns, the live checks, and what OK gives back to the field.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QtTest>

#include "app/config.h"
#include "ui/dialogs/insert_tag_wnd.h"
#include "ui/support/ui_test_env.h"

namespace nmw {

class TInsertTagWndTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<test::TUiTestEnv> env_;

private Q_SLOTS:
    void init() { env_ = std::make_unique<test::TUiTestEnv>(); }
    void cleanup() { env_.reset(); }

    // A whole number opens as the numeric choice, a tag text as a pattern; without the numeric
    // choice a number is a pattern too. OK writes the value back and mirrors the regex switch.
    void opensOnTheFieldValue()
    {
        struct Case
        {
            const char* value;
            bool allowNumeric;
            bool numeric;
            QString result;
        };
        const Case cases[] = {
            {"12", true, true, QStringLiteral("12")},
            {"<Inc Nr:1>", true, false, QStringLiteral("<Inc Nr:1>")},
            {"12", false, false, QStringLiteral("12")},
            {"5000", true, true, QStringLiteral("999")},
        };
        for (const Case& c : cases) {
            QLineEdit field;
            field.setText(QString::fromUtf8(c.value));
            QCheckBox regex;
            regex.setChecked(true);
            bool numeric = false;
            bool regexMirrored = false;
            bool offered = false;
            env_->dialogAnswer = [&](QDialog& d) {
                auto& dialog = static_cast<TInsertTagWnd&>(d);
                numeric = dialog.rbNumericValue->isChecked();
                regexMirrored = dialog.chkUseRegularExpressions->isChecked();
                offered = dialog.rbNumericValue->isVisibleTo(&dialog);
                dialog.chkUseRegularExpressions->setChecked(false);
                return static_cast<int>(QDialog::Accepted);
            };
            TInsertTagWnd dialog;
            QVERIFY(dialog.EditField(&field, c.allowNumeric, &regex));
            QCOMPARE(numeric, c.numeric);
            QCOMPARE(offered, c.allowNumeric);
            QVERIFY(regexMirrored);
            QVERIFY(!regex.isChecked());
            QCOMPARE(field.text(), c.result);
        }

        // Cancel leaves the field alone.
        QLineEdit field;
        field.setText(QStringLiteral("abc"));
        env_->dialogAnswer = [](QDialog& d) {
            static_cast<TInsertTagWnd&>(d).edtPattern->setText(QStringLiteral("xyz"));
            return static_cast<int>(QDialog::Rejected);
        };
        TInsertTagWnd dialog;
        QVERIFY(!dialog.EditField(&field, false, nullptr));
        QCOMPARE(field.text(), QStringLiteral("abc"));
    }

    // The caret in a tag shows it in the grid; editing a value rewrites only that tag, and an
    // emptied first parameter lets the second move up.
    void gridRewritesTheTagUnderTheCaret()
    {
        TInsertTagWnd dialog;
        dialog.resize(620, 640);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.edtPattern->setText(QStringLiteral("\u00e9<Inc Nr:5:2>b<Name>"));
        dialog.edtPattern->setCursorPosition(9);
        QTableWidget* grid = dialog.TagConfig->lstTagConfig;
        QVERIFY(dialog.pnlTagConfig->isVisible());
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("Inc Nr"));
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("start"));
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("2"));
        QVERIFY(dialog.grab().save(test::ScreenshotFolder() +
                                   QStringLiteral("/text_field_value_dialog.png")));

        dialog.TagConfig->SetValue(2, QStringLiteral("3"));
        QCOMPARE(dialog.edtPattern->text(), QStringLiteral("\u00e9<Inc Nr:5:3>b<Name>"));
        dialog.TagConfig->SetValue(1, QString());
        QCOMPARE(dialog.edtPattern->text(), QStringLiteral("\u00e9<Inc Nr:3>b<Name>"));
        QCOMPARE(dialog.CurrentTag, std::string("<Inc Nr:3>"));

        // Outside any tag the grid goes away.
        dialog.edtPattern->setCursorPosition(dialog.edtPattern->text().size());
        QVERIFY(!dialog.pnlTagConfig->isVisible());
        QCOMPARE(grid->rowCount(), 0);
    }

    // New saved patterns go to the top, once; they are stored on OK only.
    void savedPatterns()
    {
        Config().patterns = {"<Name>"};
        QLineEdit field;
        env_->dialogAnswer = [](QDialog& d) {
            auto& dialog = static_cast<TInsertTagWnd&>(d);
            for (const char* text : {"<Ext>", "<Ext>", "<Name>"}) {
                dialog.edtPattern->setText(QString::fromUtf8(text));
                dialog.btnAddClick();
            }
            return static_cast<int>(QDialog::Rejected);
        };
        {
            TInsertTagWnd dialog;
            dialog.EditField(&field, false, nullptr);
            QCOMPARE(dialog.lstPatterns->count(), 2);
            QCOMPARE(dialog.lstPatterns->item(0)->text(), QStringLiteral("<Ext>"));
        }
        QCOMPARE(Config().patterns, std::vector<std::string>({"<Name>"}));
        env_->dialogAnswer = [](QDialog& d) {
            auto& dialog = static_cast<TInsertTagWnd&>(d);
            dialog.edtPattern->setText(QStringLiteral("<Ext>"));
            dialog.btnAddClick();
            return static_cast<int>(QDialog::Accepted);
        };
        TInsertTagWnd dialog;
        dialog.EditField(&field, false, nullptr);
        QCOMPARE(Config().patterns, std::vector<std::string>({"<Ext>", "<Name>"}));
        QCOMPARE(field.text(), QStringLiteral("<Ext>"));
    }

    // Unbalanced brackets and, with expressions on, a pattern that does not compile show a red
    // line a quarter second after the last change; OK still takes the text.
    void validationLine()
    {
        QCheckBox regex;
        TInsertTagWnd dialog;
        dialog.TargetEdit = nullptr;
        dialog.HasRegexBox = true;
        dialog.RegexCheckBox = &regex;
        dialog.rbPattern->setChecked(true);
        dialog.edtPattern->setText(QStringLiteral("<a"));
        QTRY_COMPARE(dialog.lblStatus->text(), QStringLiteral("* Invalid tag"));
        dialog.chkUseRegularExpressions->setChecked(true);
        dialog.edtPattern->setText(QStringLiteral("(a"));
        QTRY_VERIFY(dialog.lblStatus->text().startsWith(QStringLiteral(" * Error at offset 2")));
        dialog.edtPattern->setText(QStringLiteral("(a)"));
        QTRY_COMPARE(dialog.lblStatus->text(), QString());
    }
};

} // namespace nmw

QTEST_MAIN(nmw::TInsertTagWndTest)
#include "insert_tag_wnd_test.moc"
