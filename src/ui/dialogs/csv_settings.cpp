/*
 * The constructor fills the controls from Config(), and done() writes them back and saves. The
 * getters read the controls rather than the config, so a caller can still ask them after the
 * dialog has closed, as long as the dialog object lives. The stored encoding is an entry's
 * position in the combo box, while GetEncoding() returns the value attached to that entry.
 */
#include "ui/dialogs/csv_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "items/csv_import.h"
#include "ui/gui_helper.h"

namespace nmw {

TfrmCSVSettings::TfrmCSVSettings(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmCSVSettings"));
    setWindowTitle(QStringLiteral("CSV Settings"));
    const TConfigSettings& config = Config();

    cbEncoding = new QComboBox(this);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    // The config keeps the position of an entry, so putting these in another order would change
    // what a saved setting selects.
    for (const auto& [caption, encoding] :
         {std::pair{"UTF-8", kCsvEncodingUtf8}, std::pair{"UTF-16", kCsvEncodingUtf16},
          std::pair{"ANSI", kCsvEncodingAnsi}, std::pair{"ASCII", kCsvEncodingAscii}})
        cbEncoding->addItem(QString::fromLatin1(caption), encoding);
    const int index = config.csvsettingsEncoding;
    // A stored position outside the list selects the first entry: with four entries, both 4 and -1
    // become 0.
    cbEncoding->setCurrentIndex(index >= 0 && index < cbEncoding->count() ? index : 0);
    edtDelimiter = new QLineEdit(toQString(config.csvsettingsSeparator), this);
    edtDelimiter->setObjectName(QStringLiteral("edtDelimiter"));
    // This also cuts a longer stored text to its first character, which done() then writes back.
    edtDelimiter->setMaxLength(1);
    chkHeaderRow = new QCheckBox(QStringLiteral("Header row"), this);
    chkHeaderRow->setObjectName(QStringLiteral("chkHeaderRow"));
    chkHeaderRow->setChecked(config.csvsettingsHeader);
    edtQuote = new QLineEdit(toQString(config.csvsettingsQuote), this);
    edtQuote->setObjectName(QStringLiteral("edtQuote"));
    edtQuote->setMaxLength(1);
    chkQuoteAll = new QCheckBox(QStringLiteral("Quote all cells"), this);
    chkQuoteAll->setObjectName(QStringLiteral("chkQuoteAll"));
    chkQuoteAll->setChecked(config.csvsettingsQuoteall);

    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Encoding:"), cbEncoding);
    form->addRow(QStringLiteral("Delimiter:"), edtDelimiter);
    form->addRow(QString(), chkHeaderRow);
    form->addRow(QStringLiteral("Quotation character:"), edtQuote);
    form->addRow(QString(), chkQuoteAll);
    layout->addLayout(form);
    layout->addStretch(1);
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);
    TAppGuiHelper::RestoreFormPlacement(*this);
}

char TfrmCSVSettings::GetSeparator() const
{
    return CsvDelimiter(fromQString(edtDelimiter->text()));
}

std::string TfrmCSVSettings::GetQuote() const
{
    return fromQString(edtQuote->text().left(1));
}

bool TfrmCSVSettings::GetHeader() const
{
    return chkHeaderRow->isChecked();
}

bool TfrmCSVSettings::GetQuoteAll() const
{
    return chkQuoteAll->isChecked();
}

int TfrmCSVSettings::GetEncoding() const
{
    const int index = cbEncoding->currentIndex();
    return cbEncoding->itemData(index >= 0 ? index : 0).toInt();
}

// QDialog::accept() and reject() both end in done(), so this one override covers both answers.
void TfrmCSVSettings::done(int result)
{
    // Whatever the answer, the dialog opens next time as it was left.
    TConfigSettings& config = Config();
    // With no entry selected the index is -1; it is stored as 0, the entry GetEncoding() falls
    // back on too.
    config.csvsettingsEncoding = std::max(cbEncoding->currentIndex(), 0);
    config.csvsettingsSeparator = fromQString(edtDelimiter->text());
    config.csvsettingsHeader = chkHeaderRow->isChecked();
    config.csvsettingsQuote = fromQString(edtQuote->text());
    config.csvsettingsQuoteall = chkQuoteAll->isChecked();
    TAppGuiHelper::SaveFormPlacement(*this);
    // Has to follow the assignments above, or the old values would be written.
    Config().Save();
    QDialog::done(result);
}

} // namespace nmw
