/*
 * Builds a dialog that writes a list of items to a text, CSV, JSON or HTML file. The constructor
 * creates the controls and then fills them from the settings; later changes of format, field
 * choice or file name go through formatChange or controlChange, which decide what is visible and
 * enabled. The number in exportFormat_ picks the panel, the file suffix, the stored format name
 * and the exporter call. OK stores the choices, checks the CSV characters, then writes, and the
 * dialog closes only if no exception came back. Field list rows and fieldColumns_ share their
 * indexes, so both must keep one order.
 */
#include "ui/dialogs/export_list_dialog.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/platform/unicode_case.h"
#include "app/text_utils.h"
#include "items/export_list.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// Indexed by exportFormat_, so the order must match the button array in formatChange. The names
// serve both as the stored setting and as the file suffix: index 1 stores "csv" and offers
// "*.csv".
constexpr const char* kFormatNames[] = {"txt", "csv", "json", "html"};
// This separator and the quote below frame the stored list of field names. buildFieldList splits
// with the same pair that storeSettings joins with, so they must change together.
constexpr char kFieldSeparator = ';';
constexpr char kFieldQuote = '\'';

// Each entry shows the encoding's name and carries the enum value as its data. The stored setting
// is matched by name, and a name not in the list selects the first entry, UTF-8. Entries are
// appended, so a second call on the same box would list them twice.
void fillEncodings(QComboBox& combo, const std::string& stored)
{
    for (const TExportEncoding encoding :
         {TExportEncoding::Utf8, TExportEncoding::Utf16Le, TExportEncoding::UsAscii})
        combo.addItem(toQString(ExportEncodingName(encoding)), static_cast<int>(encoding));
    const int index = combo.findText(toQString(stored));
    combo.setCurrentIndex(index >= 0 ? index : 0);
}

// The first character of a text in UTF-8 (both halves of a surrogate pair), "" for none.
std::string firstCharacter(const QString& text)
{
    if (text.isEmpty())
        return {};
    // A text that starts with U+1F600 gives two UTF-16 units, which become four UTF-8 bytes; ";x"
    // gives just ";".
    return fromQString(text.left(text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1));
}

// Reads back the number that fillEncodings attached to the entry, so it fits only boxes filled
// there.
TExportEncoding encodingOf(const QComboBox& combo)
{
    return static_cast<TExportEncoding>(combo.currentData().toInt());
}

// Setting the layout also moves its widgets, those in nested layouts included, from the dialog to
// the new panel. Radio buttons exclude one another among siblings, so this keeps the HTML layout
// pair and the column pair independent of the four format buttons, which stay children of the
// dialog.
QWidget* panel(QWidget* parent, const char* name, QLayout* layout)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setLayout(layout);
    layout->setContentsMargins(0, 0, 0, 0);
    return widget;
}

// The edit's number, 2 when it holds none.
int indentationOf(const QLineEdit& edit)
{
    // An empty edit fails to parse and gives 2, while "0" parses and stays 0.
    bool ok = false;
    const int value = edit.text().toInt(&ok);
    return ok ? value : 2;
}

} // namespace

// The item list is held by reference and must outlive the dialog, while the active columns are
// copied. All controls are created before the settings are loaded, because loading fires their
// signals and the slots use the panels, the field list and btnOK.
TfrmExport::TfrmExport(QWidget* parent, TBatchList& items, const TColumnList& activeColumns,
                       bool exportsFiles)
    : QDialog(parent), items_(items), activeColumns_(activeColumns), exportsFiles_(exportsFiles)
{
    setObjectName(QStringLiteral("TfrmExport"));
    setWindowTitle(QStringLiteral("Export"));
    auto* layout = new QVBoxLayout(this);

    auto* formats = new QHBoxLayout;
    formats->addWidget(new QLabel(QStringLiteral("Format:"), this));
    rbFormatTxt = Named(new QRadioButton(QStringLiteral("Text"), this), "rbFormatTxt");
    rbFormatCsv = Named(new QRadioButton(QStringLiteral("CSV"), this), "rbFormatCsv");
    rbFormatJson = Named(new QRadioButton(QStringLiteral("JSON"), this), "rbFormatJson");
    rbFormatHtml = Named(new QRadioButton(QStringLiteral("HTML"), this), "rbFormatHtml");
    // Switching formats makes two buttons emit toggled, one going off and one going on. Reacting
    // only to the one going on runs formatChange once per switch.
    for (QRadioButton* button : {rbFormatTxt, rbFormatCsv, rbFormatJson, rbFormatHtml}) {
        formats->addWidget(button);
        connect(button, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                formatChange();
        });
    }
    formats->addStretch(1);
    layout->addLayout(formats);

    auto* file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("Filename:"), this));
    edtFilename = Named(new QLineEdit(this), "edtFilename");
    btnFilename = Named(new QPushButton(QStringLiteral("..."), this), "btnFilename");
    btnFilename->setToolTip(QStringLiteral("Select file"));
    btnFilename->setMaximumWidth(btnFilename->fontMetrics().horizontalAdvance(QStringLiteral("...")) * 4);
    file->addWidget(edtFilename, 1);
    file->addWidget(btnFilename);
    layout->addLayout(file);
    // Typed names and names set by chooseFile both raise this signal, so the OK button follows
    // either way.
    connect(edtFilename, &QLineEdit::textChanged, this, &TfrmExport::controlChange);
    connect(btnFilename, &QPushButton::clicked, this, &TfrmExport::chooseFile);

    auto* txt = new QFormLayout;
    cbTxtEncoding = Named(new QComboBox(this), "cbTxtEncoding");
    cbTxtField = Named(new QComboBox(this), "cbTxtField");
    txt->addRow(QStringLiteral("File encoding:"), cbTxtEncoding);
    txt->addRow(QStringLiteral("Export field:"), cbTxtField);
    pnlTxtFormat = panel(this, "pnlTxtFormat", txt);
    layout->addWidget(pnlTxtFormat);

    auto* csv = new QFormLayout;
    edtCsvColumnSeparator = Named(new QLineEdit(this), "edtCsvColumnSeparator");
    edtCsvColumnSeparator->setMaxLength(1);
    chkCsvHeader = Named(new QCheckBox(QStringLiteral("Add header row"), this), "chkCsvHeader");
    cbCsvEncoding = Named(new QComboBox(this), "cbCsvEncoding");
    edtCsvQuote = Named(new QLineEdit(this), "edtCsvQuote");
    edtCsvQuote->setMaxLength(1);
    chkCsvQuoteAll =
        Named(new QCheckBox(QStringLiteral("Quote all cells"), this), "chkCsvQuoteAll");
    csv->addRow(QStringLiteral("Column separator:"), edtCsvColumnSeparator);
    csv->addRow(QString(), chkCsvHeader);
    csv->addRow(QStringLiteral("File encoding:"), cbCsvEncoding);
    csv->addRow(QStringLiteral("Quotation character:"), edtCsvQuote);
    csv->addRow(QString(), chkCsvQuoteAll);
    pnlCsvFormat = panel(this, "pnlCsvFormat", csv);
    layout->addWidget(pnlCsvFormat);

    auto* json = new QFormLayout;
    edtJsonIndentation = Named(new QLineEdit(this), "edtJsonIndentation");
    edtJsonIndentation->setMaxLength(2);
    // The validator keeps numbers within 0 to 99, but the edit can still be empty when it is read;
    // indentationOf covers that case.
    edtJsonIndentation->setValidator(new QIntValidator(0, 99, edtJsonIndentation));
    chkJsonCompact = Named(new QCheckBox(QStringLiteral("Compact"), this), "chkJsonCompact");
    json->addRow(QStringLiteral("Indentation:"), edtJsonIndentation);
    json->addRow(QString(), chkJsonCompact);
    pnlJsonFormat = panel(this, "pnlJsonFormat", json);
    layout->addWidget(pnlJsonFormat);

    auto* html = new QFormLayout;
    chkHtmlIncludeImages = Named(
        new QCheckBox(QStringLiteral("Include image preview (if available)"), this),
        "chkHtmlIncludeImages");
    auto* layouts = new QHBoxLayout;
    rbHtmlDataLayoutTable =
        Named(new QRadioButton(QStringLiteral("Table"), this), "rbHtmlDataLayoutTable");
    rbHtmlDataLayoutDetails =
        Named(new QRadioButton(QStringLiteral("Details"), this), "rbHtmlDataLayoutDetails");
    layouts->addWidget(rbHtmlDataLayoutTable);
    layouts->addWidget(rbHtmlDataLayoutDetails);
    layouts->addStretch(1);
    html->addRow(QString(), chkHtmlIncludeImages);
    html->addRow(QStringLiteral("Data layout:"), layouts);
    pnlHtmlFormat = panel(this, "pnlHtmlFormat", html);
    layout->addWidget(pnlHtmlFormat);

    auto* fields = new QVBoxLayout;
    auto* fieldChoice = new QHBoxLayout;
    fieldChoice->addWidget(new QLabel(QStringLiteral("Export fields:"), this));
    rbColumnsActive =
        Named(new QRadioButton(QStringLiteral("Active columns"), this), "rbColumnsActive");
    rbColumnsCustom = Named(new QRadioButton(QStringLiteral("Custom"), this), "rbColumnsCustom");
    fieldChoice->addWidget(rbColumnsActive);
    fieldChoice->addWidget(rbColumnsCustom);
    fieldChoice->addStretch(1);
    fields->addLayout(fieldChoice);
    lstCustomFields = Named(new QListWidget(this), "lstCustomFields");
    lstCustomFields->setContextMenuPolicy(Qt::CustomContextMenu);
    fields->addWidget(lstCustomFields, 1);
    pnlFields = panel(this, "pnlFields", fields);
    layout->addWidget(pnlFields, 1);
    connect(rbColumnsActive, &QRadioButton::toggled, this, &TfrmExport::controlChange);
    connect(rbColumnsCustom, &QRadioButton::toggled, this, &TfrmExport::controlChange);
    // The menu lives on the stack, which works because exec returns only after it has closed. The
    // position arrives in viewport coordinates, so the viewport has to map it to the screen.
    connect(lstCustomFields, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) {
                QMenu menu(this);
                const auto checkAll = [this](Qt::CheckState state) {
                    for (int i = 0; i < lstCustomFields->count(); ++i)
                        lstCustomFields->item(i)->setCheckState(state);
                };
                menu.addAction(QStringLiteral("Select all"), this,
                               [checkAll] { checkAll(Qt::Checked); });
                menu.addAction(QStringLiteral("Select none"), this,
                               [checkAll] { checkAll(Qt::Unchecked); });
                menu.exec(lstCustomFields->viewport()->mapToGlobal(at));
            });

    // Has to come before loadSettings: checking a column button there runs controlChange, which
    // uses btnOK.
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);

    buildFieldList();
    loadSettings();
    // A default size for the first use; it is set first so that a restored placement can replace
    // it.
    resize(TAppGuiHelper::ScaleToScreen(460), TAppGuiHelper::ScaleToScreen(480));
    TAppGuiHelper::RestoreFormPlacement(*this);
}

// Fills fieldColumns_, the checkable rows of lstCustomFields and the field choice for text files.
// It only appends, so it must run once per dialog.
void TfrmExport::buildFieldList()
{
    const std::vector<std::string> names =
        SplitDelimitedText(Config().exportFieldsNames, kFieldSeparator, kFieldQuote);
    // With no stored names every row starts checked. Otherwise both sides go through asciiLower,
    // so a stored "size" checks the row "Size".
    const auto checked = [&names](const std::string& caption) {
        if (names.empty())
            return true;
        const std::string lower = asciiLower(caption);
        for (const std::string& name : names)
            if (asciiLower(name) == lower)
                return true;
        return false;
    };
    for (const TColumn& column : TColumnList::CreateAvailable(!exportsFiles_)) {
        // Leaves out the index column and the types below kColumnCustom. The loop over
        // activeColumns_ further down and the one in runExport use the same test; those two must
        // stay identical, because runExport turns the position in cbTxtField back into a column by
        // counting.
        if (column.ColumnType() == kColumnIndex || column.ColumnType() < kColumnCustom)
            continue;
        fieldColumns_.Add(column);
    }
    // The last row stands for all metadata.
    fieldColumns_.Add(TColumn(kColumnCustom));
    // Row i is made from fieldColumns_[i], and exportColumns relies on that. If 12 columns were
    // kept above, Count() is 13 and index 12 is the metadata row.
    for (std::size_t i = 0; i < fieldColumns_.Count(); ++i) {
        const bool all = i + 1 == fieldColumns_.Count();
        // Rows are stored by their caption, the column captions' way: in the user's language.
        const std::string caption =
            all ? TLang::Translate("TfrmExport", "Metadata") : fieldColumns_[i].Caption();
        auto* row = new QListWidgetItem(toQString(caption), lstCustomFields);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        row->setCheckState(checked(caption) ? Qt::Checked : Qt::Unchecked);
    }
    // A text file gets one field, picked from the columns the grid shows rather than from the full
    // field list.
    for (const TColumn& column : activeColumns_) {
        if (column.ColumnType() == kColumnIndex || column.ColumnType() < kColumnCustom)
            continue;
        cbTxtField->addItem(toQString(column.Caption()));
    }
    // A stored field that the grid does not show now gives way to the first entry. If there are no
    // entries, the box stays at index -1 and runExport leaves the column option untouched.
    const int field = cbTxtField->findText(toQString(Config().exportTxtField));
    cbTxtField->setCurrentIndex(field >= 0 ? field : 0);
}

// Checking the radio buttons here fires the slots connected in the constructor. The file name is
// not restored, so OK stays disabled until one is entered.
void TfrmExport::loadSettings()
{
    const TConfigSettings& config = Config();
    fillEncodings(*cbTxtEncoding, config.exportTxtEncoding);
    fillEncodings(*cbCsvEncoding, config.exportCsvEncoding);
    edtCsvColumnSeparator->setText(toQString(config.exportCsvSeparator));
    chkCsvHeader->setChecked(config.exportCsvHeader);
    edtCsvQuote->setText(toQString(config.exportCsvQuote));
    chkCsvQuoteAll->setChecked(config.exportCsvQuoteall);
    edtJsonIndentation->setText(QString::number(config.exportJsonIndentation));
    chkJsonCompact->setChecked(config.exportJsonCompact);
    chkHtmlIncludeImages->setChecked(config.exportHtmlIncludeimages);
    (config.exportHtmlDatalayout == "details" ? rbHtmlDataLayoutDetails : rbHtmlDataLayoutTable)
        ->setChecked(true);
    (config.exportFields == "custom" ? rbColumnsCustom : rbColumnsActive)->setChecked(true);
    // Text is the fallback when the stored format is empty or unknown.
    QRadioButton* format = rbFormatTxt;
    if (config.exportFormat == "csv")
        format = rbFormatCsv;
    else if (config.exportFormat == "json")
        format = rbFormatJson;
    else if (config.exportFormat == "html")
        format = rbFormatHtml;
    format->setChecked(true);
    formatChange();
}

// Derives exportFormat_ from the checked button and shows the matching option panel. The position
// in the button array is the format number: with rbFormatJson checked, i is 2, so pnlJsonFormat is
// shown and the other three option panels are hidden.
void TfrmExport::formatChange()
{
    const QRadioButton* buttons[] = {rbFormatTxt, rbFormatCsv, rbFormatJson, rbFormatHtml};
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->isChecked())
            exportFormat_ = i;
    pnlTxtFormat->setVisible(exportFormat_ == 0);
    pnlCsvFormat->setVisible(exportFormat_ == 1);
    pnlJsonFormat->setVisible(exportFormat_ == 2);
    pnlHtmlFormat->setVisible(exportFormat_ == 3);
    // Text export takes its single field from cbTxtField, so the field list matters only to the
    // other formats.
    pnlFields->setVisible(exportFormat_ != 0);
    controlChange();
}

// Disabling the field list keeps its check marks, and storeSettings still saves them. OK asks only
// for a non-empty file name; whether that file can be written turns out in accept.
void TfrmExport::controlChange()
{
    lstCustomFields->setEnabled(rbColumnsCustom->isChecked());
    btnOK->setEnabled(!edtFilename->text().isEmpty());
}

// The format's name doubles as default suffix and first filter, so with CSV chosen a name typed
// without an extension gets ".csv". Cancelling the file dialog leaves the name in the edit as it
// was.
void TfrmExport::chooseFile()
{
    const QString extension = QString::fromLatin1(kFormatNames[exportFormat_]);
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(extension);
    dialog.setNameFilters({QStringLiteral("*.") + extension, QStringLiteral("*.*")});
    dialog.selectFile(edtFilename->text());
    if (ExecDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edtFilename->setText(dialog.selectedFiles().constFirst());
    controlChange();
}

// Called from accept only, so cancelling keeps the earlier settings and window placement.
void TfrmExport::storeSettings()
{
    TAppGuiHelper::SaveFormPlacement(*this);
    TConfigSettings& config = Config();
    // Encodings are stored by their visible name, the text that fillEncodings searches for next
    // time.
    config.exportTxtEncoding = fromQString(cbTxtEncoding->currentText());
    config.exportTxtField = fromQString(cbTxtField->currentText());
    config.exportCsvEncoding = fromQString(cbCsvEncoding->currentText());
    config.exportCsvSeparator = fromQString(edtCsvColumnSeparator->text());
    config.exportCsvHeader = chkCsvHeader->isChecked();
    config.exportCsvQuote = fromQString(edtCsvQuote->text());
    config.exportCsvQuoteall = chkCsvQuoteAll->isChecked();
    config.exportJsonIndentation = indentationOf(*edtJsonIndentation);
    config.exportJsonCompact = chkJsonCompact->isChecked();
    config.exportHtmlDatalayout = rbHtmlDataLayoutDetails->isChecked() ? "details" : "table";
    config.exportHtmlIncludeimages = chkHtmlIncludeImages->isChecked();
    config.exportFields = rbColumnsCustom->isChecked() ? "custom" : "active";
    config.exportFormat = kFormatNames[exportFormat_];
    // The checked captions are saved in either column mode, so a custom selection survives an
    // export that used the active columns.
    std::vector<std::string> names;
    for (int i = 0; i < lstCustomFields->count(); ++i)
        if (lstCustomFields->item(i)->checkState() == Qt::Checked)
            names.push_back(fromQString(lstCustomFields->item(i)->text()));
    config.exportFieldsNames = JoinDelimitedText(names, kFieldSeparator, kFieldQuote);
    Config().Save();
}

// The active columns are returned as the caller passed them, without the filter of buildFieldList.
// In custom mode the checked rows are mapped to columns by index; with nothing checked the result
// is empty.
TColumnList TfrmExport::exportColumns() const
{
    if (!rbColumnsCustom->isChecked())
        return activeColumns_;
    TColumnList columns;
    for (int i = 0; i < lstCustomFields->count(); ++i)
        if (lstCustomFields->item(i)->checkState() == Qt::Checked)
            columns.Add(fieldColumns_[static_cast<std::size_t>(i)]);
    return columns;
}

// Collects the options of the chosen format from the controls and hands them to the exporter.
// Exceptions are not handled here but pass on to accept.
void TfrmExport::runExport(const std::string& fileName)
{
    const TExportList exporter(items_);
    switch (exportFormat_) {
    case 0: {
        TExportListTxtOptions options;
        const int field = cbTxtField->currentIndex();
        // Counts only the columns that were offered in cbTxtField. If the grid shows the index
        // column, A and B, then A is 0 and B is 1, so field 1 selects B. The option holds a
        // pointer into activeColumns_, which therefore must not change before WriteTxt returns.
        std::size_t seen = 0;
        for (const TColumn& column : activeColumns_) {
            if (column.ColumnType() == kColumnIndex || column.ColumnType() < kColumnCustom)
                continue;
            if (static_cast<int>(seen++) == field)
                options.Column = &column;
        }
        options.FileEncoding = encodingOf(*cbTxtEncoding);
        exporter.WriteTxt(fileName, options);
        break;
    }
    case 1: {
        TExportListCsvOptions options;
        options.ExportColumns = exportColumns();
        // An empty separator edit falls back to ";", since cells need something between them. An
        // empty quote edit is passed on as an empty string.
        const std::string separator = firstCharacter(edtCsvColumnSeparator->text());
        options.Separator = separator.empty() ? std::string(";") : separator;
        options.Quote = firstCharacter(edtCsvQuote->text());
        options.QuoteAll = chkCsvQuoteAll->isChecked();
        options.HeaderRow = chkCsvHeader->isChecked();
        options.FileEncoding = encodingOf(*cbCsvEncoding);
        exporter.WriteCsv(fileName, options);
        break;
    }
    case 2: {
        TExportListJsonOptions options;
        options.ExportColumns = exportColumns();
        options.Compact = chkJsonCompact->isChecked();
        options.Indentation = indentationOf(*edtJsonIndentation);
        exporter.WriteJson(fileName, options);
        break;
    }
    // Format 3, HTML; exportFormat_ only takes values from 0 to 3.
    default: {
        TExportListHtmlOptions options;
        options.ExportColumns = exportColumns();
        options.DataLayout =
            rbHtmlDataLayoutDetails->isChecked() ? kHtmlLayoutDetails : kHtmlLayoutTable;
        options.IncludeImages = chkHtmlIncludeImages->isChecked();
        exporter.WriteHtml(fileName, options);
    }
    }
}

// The settings are stored before anything can fail, so a refused or failed export still keeps the
// user's choices. Both failure paths return without calling QDialog::accept, which leaves the
// dialog open for another try.
void TfrmExport::accept()
{
    storeSettings();
    // A separator or quote outside ASCII cannot be written in US-ASCII: said before anything is
    // written.
    const auto ascii = [](const QString& text) {
        // An empty text passes as ASCII, so a blank separator or quote does not trigger the
        // message.
        return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    };
    // Only CSV has these two characters, so a non-ASCII separator left in the hidden CSV panel
    // does not block the other formats.
    if (exportFormat_ == 1 && encodingOf(*cbCsvEncoding) == TExportEncoding::UsAscii &&
        (!ascii(edtCsvColumnSeparator->text()) || !ascii(edtCsvQuote->text()))) {
        ShowErrorMessage(this, toQString(TLang::Translate("TfrmExport",
                                                          "The column separator and the quotation "
                                                          "character must be ASCII characters in a "
                                                          "US-ASCII file.")));
        return;
    }
    try {
        runExport(fromQString(edtFilename->text()));
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    QDialog::accept();
}

} // namespace nmw
