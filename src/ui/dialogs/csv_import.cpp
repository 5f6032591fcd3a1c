/*
 * Shows the contents of a CSV file in a list and hands the listed rows to an import, either as
 * pairs of original and new names or as data applied to a batch list. A change of file name or
 * encoding starts LoadFileTimer; Load then fills FileLines and calls the Parse of the derived
 * dialog, which rebuilds lstCSV. A change of separator, header or column starts ParseFileTimer and
 * parses the kept lines again without reading the file. The results are read back from lstCSV, so
 * what is listed is what gets imported. Derived constructors must call buildLayout, which supplies
 * the OK button that Parse switches.
 */
#include "ui/dialogs/csv_import.h"

#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/platform/whole_file.h"
#include "app/resource_strings.h"
#include "items/batch_list.h"
#include "items/csv_import.h"
#include "items/ren_info.h"
#include "ui/dialogs/add_dir.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

constexpr int kTimerMilliseconds = 250;
constexpr int kColumnWidth = 170;

// Starting a running timer again begins its interval anew, so a burst of changes leads to one
// piece of work. With keystrokes at 0, 100 and 200 ms the timer fires once, at about 450 ms.
QTimer* oneShot(QObject* parent, const char* name)
{
    auto* timer = new QTimer(parent);
    timer->setObjectName(QString::fromLatin1(name));
    timer->setSingleShot(true);
    timer->setInterval(kTimerMilliseconds);
    return timer;
}

// The error_code overloads do not throw: a path that cannot be examined counts as not there. The
// kind matters too, so a folder does not pass as a file, nor a file as a folder.
bool exists(const std::string& path, bool folder)
{
    std::error_code ec;
    return folder ? std::filesystem::is_directory(path, ec)
                  : std::filesystem::is_regular_file(path, ec);
}

} // namespace

// Creates and connects the shared controls but places none of them; the derived constructor does
// that through buildLayout once its own controls exist.
TCsvImportBase::TCsvImportBase(QWidget* parent) : QDialog(parent)
{
    edtFilename = new QLineEdit(this);
    edtFilename->setObjectName(QStringLiteral("edtFilename"));
    btnFilename = new QPushButton(QStringLiteral("..."), this);
    btnFilename->setObjectName(QStringLiteral("btnFilename"));
    btnFilename->setToolTip(QStringLiteral("Select file"));
    edtColumnSeparator = new QLineEdit(toQString(Config().csvimportSeparator), this);
    edtColumnSeparator->setObjectName(QStringLiteral("edtColumnSeparator"));
    // Also cuts a stored separator that is longer than one character, as setMaxLength shortens
    // text already present.
    edtColumnSeparator->setMaxLength(1);
    chkFirstLineHeader = new QCheckBox(QStringLiteral("First line is header"), this);
    chkFirstLineHeader->setObjectName(QStringLiteral("chkFirstLineHeader"));
    chkFirstLineHeader->setChecked(Config().csvimportHeader);
    cbEncoding = new QComboBox(this);
    cbEncoding->setObjectName(QStringLiteral("cbEncoding"));
    // The index of an entry, not its text, is stored in the settings and passed to CsvTextLines,
    // so the order must not change.
    cbEncoding->addItems({QStringLiteral("UTF-8"), QStringLiteral("UTF-16"),
                          QStringLiteral("ANSI"), QStringLiteral("ASCII")});
    const int encoding = Config().csvimportEncoding;
    // A stored value outside 0 to 3 falls back to the first entry: 7 or -1 both select UTF-8.
    cbEncoding->setCurrentIndex(encoding >= 0 && encoding < 4 ? encoding : 0);
    lstCSV = new QTreeWidget(this);
    lstCSV->setObjectName(QStringLiteral("lstCSV"));
    lstCSV->setRootIsDecorated(false);
    lstCSV->setSelectionBehavior(QAbstractItemView::SelectRows);
    LoadFileTimer = oneShot(this, "LoadFileTimer");
    ParseFileTimer = oneShot(this, "ParseFileTimer");
    connect(LoadFileTimer, &QTimer::timeout, this, &TCsvImportBase::Load);
    connect(ParseFileTimer, &QTimer::timeout, this, [this] { Parse(); });
    connect(edtFilename, &QLineEdit::textChanged, LoadFileTimer, qOverload<>(&QTimer::start));
    // qOverload<> picks the start() without arguments. The overload taking an int would accept the
    // new combo box index as its interval, and choosing entry 2 would set the timer to 2 ms.
    connect(cbEncoding, &QComboBox::currentIndexChanged, LoadFileTimer,
            qOverload<>(&QTimer::start));
    connect(edtColumnSeparator, &QLineEdit::textChanged, this, &TCsvImportBase::restartParse);
    connect(chkFirstLineHeader, &QCheckBox::toggled, this, &TCsvImportBase::restartParse);
    connect(btnFilename, &QPushButton::clicked, this, [this] {
        QFileDialog dialog(this);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("*.csv"), QStringLiteral("*.*")});
        dialog.selectFile(edtFilename->text());
        if (ExecDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            edtFilename->setText(dialog.selectedFiles().constFirst());
    });
}

// Call it once, after the controls for the middle part are made. It returns the description label,
// or null when the description is empty, as in the file name import; a null middle simply leaves
// that place out.
QLabel* TCsvImportBase::buildLayout(QWidget* middle, const QString& description,
                                    const QString& separatorCaption)
{
    auto* layout = new QVBoxLayout(this);
    QLabel* descriptionLabel = nullptr;
    if (!description.isEmpty()) {
        descriptionLabel = new QLabel(description, this);
        descriptionLabel->setObjectName(QStringLiteral("lblDesc"));
        layout->addWidget(descriptionLabel);
    }
    auto* file = new QHBoxLayout;
    file->addWidget(new QLabel(QStringLiteral("Filename:"), this));
    file->addWidget(edtFilename, 1);
    file->addWidget(btnFilename);
    layout->addLayout(file);
    auto* options = new QFormLayout;
    auto* separator = new QLabel(separatorCaption, this);
    separator->setObjectName(QStringLiteral("lblColumnSeparator"));
    separator->setBuddy(edtColumnSeparator);
    options->addRow(separator, edtColumnSeparator);
    options->addRow(QStringLiteral("File encoding:"), cbEncoding);
    options->addRow(QString(), chkFirstLineHeader);
    layout->addLayout(options);
    if (middle != nullptr)
        layout->addWidget(middle);
    layout->addWidget(lstCSV, 1);
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);
    btnOK->setText(QStringLiteral("&Import"));
    // Stays off until Parse has listed something to import.
    btnOK->setEnabled(false);
    resize(TAppGuiHelper::ScaleToScreen(640), TAppGuiHelper::ScaleToScreen(480));
    // Comes after resize, so that a remembered placement wins over the default size.
    TAppGuiHelper::RestoreFormPlacement(*this);
    TAppGuiHelper::SetHelpKeyword(*this, "csv_import");
    TAppGuiHelper::InstallContextHelp(*this);
    return descriptionLabel;
}

void TCsvImportBase::restartParse()
{
    ParseFileTimer->start();
}

// Stopping the timer drops a pending load that this call makes needless. The old lines are cleared
// first, so a missing, unreadable or refused file ends with an empty list. Parse runs in all these
// cases, because it is what removes the old rows and switches OK off.
void TCsvImportBase::Load()
{
    LoadFileTimer->stop();
    FileLines.clear();
    const std::string file = fromQString(edtFilename->text());
    if (!file.empty() && exists(file, false)) {
        try {
            // The lines are counted before they are made: more rows than the list can take
            // are refused before they cost memory (one line more may be the header).
            std::size_t lines = 0;
            // With a limit of 1000, up to 1001 lines are let through here. Whether the extra one
            // is a header is settled in Parse: 1001 lines are 1000 rows with the header box
            // ticked, but 1001 rows, and too many, without it.
            FileLines = CsvTextLines(readWholeFileCapped(file, kMaxCsvFileBytes),
                                     cbEncoding->currentIndex(), rowLimit() + 1, &lines);
            // No lines although some were counted is the sign of a refusal. The call is made for
            // its message alone; Parse then sees zero lines and does not repeat it.
            if (FileLines.empty() && lines > 0)
                (void)rowsWithinLimit(lines); // refused: tells why
        } catch (const std::exception& e) {
            ShowErrorMessage(this, toQString(e.what()));
        }
    }
    Parse();
}

// A negative limit is raised to 0 before the cast, since -1 as an unsigned number would be a huge
// limit instead of none.
std::size_t TCsvImportBase::rowLimit()
{
    return static_cast<std::size_t>(std::max(0, Config().GetListLimit()));
}

// Not a mere test: it shows the message itself, so each call with too many lines shows it again.
// The check for lines > 0 keeps an empty file with a header from wrapping 0 - 1 round to a huge
// row count.
bool TCsvImportBase::rowsWithinLimit(std::size_t lines)
{
    const std::size_t rows = lines - (chkFirstLineHeader->isChecked() && lines > 0 ? 1 : 0);
    if (rows <= rowLimit())
        return true;
    ShowErrorMessage(this, FormatResource("lang.msg_error_csvtoomanyrows",
                                          {QString::number(rows), QString::number(rowLimit())}));
    return false;
}

// Changes the settings in memory only; the destructors that call it add their own values and then
// call Save.
void TCsvImportBase::storeSharedSettings()
{
    TAppGuiHelper::SaveFormPlacement(*this);
    Config().csvimportSeparator = fromQString(edtColumnSeparator->text());
    Config().csvimportHeader = chkFirstLineHeader->isChecked();
    Config().csvimportEncoding = cbEncoding->currentIndex();
}

TfrmCSVImport::TfrmCSVImport(QWidget* parent) : TCsvImportBase(parent)
{
    setObjectName(QStringLiteral("TfrmCSVImport"));
    setWindowTitle(QStringLiteral("CSV Import"));
    auto* middle = new QWidget(this);
    auto* form = new QFormLayout(middle);
    form->setContentsMargins(0, 0, 0, 0);
    edtOriginalFilenameColumn = new QSpinBox(middle);
    edtOriginalFilenameColumn->setObjectName(QStringLiteral("edtOriginalFilenameColumn"));
    edtOriginalFilenameColumn->setRange(1, static_cast<int>(kMaxCsvColumns));
    edtOriginalFilenameColumn->setValue(Config().csvimportColumnOriginal);
    edtNewFilenameColumn = new QSpinBox(middle);
    edtNewFilenameColumn->setObjectName(QStringLiteral("edtNewFilenameColumn"));
    // Starts at 0 where the original column starts at 1, because the column for the new name is
    // optional.
    edtNewFilenameColumn->setRange(0, static_cast<int>(kMaxCsvColumns));
    edtNewFilenameColumn->setValue(Config().csvimportColumnNew);
    edtBaseFolder = new QLineEdit(toQString(Config().csvimportBasefolder), middle);
    edtBaseFolder->setObjectName(QStringLiteral("edtBaseFolder"));
    btnBaseFolder = new QPushButton(QStringLiteral("..."), middle);
    btnBaseFolder->setObjectName(QStringLiteral("btnBaseFolder"));
    btnBaseFolder->setToolTip(QStringLiteral("Select folder"));
    auto* base = new QHBoxLayout;
    base->addWidget(edtBaseFolder, 1);
    base->addWidget(btnBaseFolder);
    form->addRow(QStringLiteral("Column for original filename:"), edtOriginalFilenameColumn);
    form->addRow(QStringLiteral("Column for new filename: (optional)"), edtNewFilenameColumn);
    form->addRow(QStringLiteral("Base folder for original files:"), base);
    // Parse, the colouring below and the two getters address these columns by number: 0 original,
    // 1 new, 2 status.
    lstCSV->setHeaderLabels({QStringLiteral("Original filename"), QStringLiteral("New filename"),
                             QStringLiteral("Status")});
    lstCSV->header()->resizeSection(0, TAppGuiHelper::ScaleToScreen(220));
    lstCSV->header()->resizeSection(1, TAppGuiHelper::ScaleToScreen(180));
    buildLayout(middle, {}, QStringLiteral("Delimiter:"));
    // Connected after the stored values are set, so filling in the settings does not start a
    // parse.
    connect(edtOriginalFilenameColumn, &QSpinBox::valueChanged, this,
            &TfrmCSVImport::restartParse);
    connect(edtNewFilenameColumn, &QSpinBox::valueChanged, this, &TfrmCSVImport::restartParse);
    connect(edtBaseFolder, &QLineEdit::textChanged, this, &TfrmCSVImport::restartParse);
    connect(btnBaseFolder, &QPushButton::clicked, this, [this] {
        const std::string folder =
            TAddDir::SelectExistingFolder(fromQString(edtBaseFolder->text()), this);
        if (!folder.empty())
            edtBaseFolder->setText(toQString(folder));
    });
    // Setting a colour changes the item and so raises itemChanged again. The nested calls come to
    // an end because setting a brush equal to the present one is not a change.
    connect(lstCSV, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) {
        const bool grey = row->checkState(0) != Qt::Checked || row->text(0).isEmpty();
        for (int c = 0; c < 3; ++c)
            row->setForeground(c, grey ? QBrush(QColor(128, 128, 128)) : QBrush());
    });
}

// Runs however the dialog was closed, so the settings survive a Cancel too. The controls can still
// be read here, as child widgets are deleted later, in the base destructor.
TfrmCSVImport::~TfrmCSVImport()
{
    storeSharedSettings();
    Config().csvimportBasefolder = fromQString(edtBaseFolder->text());
    Config().csvimportColumnOriginal = edtOriginalFilenameColumn->value();
    Config().csvimportColumnNew = edtNewFilenameColumn->value();
    Config().Save();
}

void TfrmCSVImport::Parse()
{
    ParseFileTimer->stop();
    // The lines stay loaded: another header choice may bring them within the limit.
    const std::vector<std::string> none;
    const std::vector<std::string>& lines = rowsWithinLimit(FileLines.size()) ? FileLines : none;
    const QString found = toQString(StatusText(kErrOk));
    const QString notFound = toQString(StatusText(kErrSourceNotFound));
    const std::vector<TCsvImportRow> rows = MakeCsvImportRows(
        lines, CsvDelimiter(fromQString(edtColumnSeparator->text())),
        chkFirstLineHeader->isChecked(), edtOriginalFilenameColumn->value(),
        edtNewFilenameColumn->value(), fromQString(edtBaseFolder->text()));
    // Holds back painting while the rows are replaced; it must be switched on again below.
    lstCSV->setUpdatesEnabled(false);
    lstCSV->clear();
    bool anyChecked = false;
    for (const TCsvImportRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, toQString(row.Original));
        item->setText(1, toQString(row.NewName));
        // Keeps the path for the import apart from the visible text, which shows the original as
        // the file has it or, for a refused path, a form made for display.
        item->setData(0, Qt::UserRole, toQString(row.Path));
        item->setCheckState(0, row.Checked ? Qt::Checked : Qt::Unchecked);
        // A path with a control character is refused: it cannot be checked.
        if (!row.BadPath)
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        else
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        // Tested first, so a refused path is not looked up on disk and does not count towards
        // enabling OK.
        if (row.BadPath) {
            item->setText(0, toQString(ShownImportPath(row.Original)));
            item->setText(2, toQString(ResourceString("lang.txtcontrolcharsinpath")));
            item->setForeground(2, QBrush(TAppGuiHelper::Theme().ErrorTextColor));
        } else if (row.Checked) {
            // A missing source is marked but remains ticked, and it still counts for OK.
            // ImportFolders decides whether a folder or a file has to be there.
            const bool isThere = exists(row.Path, ImportFolders);
            item->setText(2, isThere ? found : notFound);
            item->setForeground(1, isThere ? QBrush() : QBrush(TAppGuiHelper::Theme().ErrorTextColor));
            anyChecked = true;
        } else {
            for (int c = 0; c < 3; ++c)
                item->setForeground(c, QBrush(QColor(128, 128, 128)));
        }
        // Added only when complete. An item outside a tree raises no itemChanged, so the colouring
        // handler does not run during the build and replace the error colours set above.
        lstCSV->addTopLevelItem(item);
    }
    lstCSV->setUpdatesEnabled(true);
    btnOK->setEnabled(anyChecked);
}

// Walks the list with the same test as GetNewNames, which is what ties the two results together.
// If rows 1 and 3 of three are ticked, both return two entries, and index 1 belongs to row 3 in
// each.
std::vector<std::string> TfrmCSVImport::GetOriginalNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < lstCSV->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lstCSV->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            names.push_back(fromQString(row->data(0, Qt::UserRole).toString()));
    }
    return names;
}

// An empty new name is returned as an empty string. Leaving it out would shift the later names
// against GetOriginalNames.
std::vector<std::string> TfrmCSVImport::GetNewNames() const
{
    std::vector<std::string> names;
    for (int i = 0; i < lstCSV->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lstCSV->topLevelItem(i);
        if (row->checkState(0) == Qt::Checked)
            names.push_back(fromQString(row->text(1)));
    }
    return names;
}

// The list is neither copied nor deleted here, so the caller must keep it alive until accept has
// run.
TfrmCSVImportData::TfrmCSVImportData(QWidget* parent, TBatchList* targetItems)
    : TCsvImportBase(parent), TargetItems(targetItems)
{
    setObjectName(QStringLiteral("TfrmCSVImportData"));
    setWindowTitle(QStringLiteral("CSV Import Data"));
    lblDesc = buildLayout(
        nullptr,
        QStringLiteral("After import the values will be available through the <Csv:X> tag"),
        QStringLiteral("Column separator:"));
}

TfrmCSVImportData::~TfrmCSVImportData()
{
    storeSharedSettings();
    Config().Save();
}

void TfrmCSVImportData::Parse()
{
    ParseFileTimer->stop();
    const char delimiter = CsvDelimiter(fromQString(edtColumnSeparator->text()));
    const bool header = chkFirstLineHeader->isChecked();
    const std::vector<std::string> none;
    // A pointer rather than a reference, because the check on the number of values below may still
    // turn it to the empty list.
    const std::vector<std::string>* lines = rowsWithinLimit(FileLines.size()) ? &FileLines : &none;
    // The values of all rows together are counted before any is kept: a file of many rows,
    // each of many empty values, stays within the byte cap and yet would need gigabytes as cells.
    std::size_t values = 0;
    // Starts behind the header, which is not counted: a header and 3 rows of 4 values give 12.
    // This first pass asks only for the count of each line; the second pass below splits again and
    // keeps the cells.
    for (std::size_t i = header ? 1 : 0; i < lines->size(); ++i) {
        std::size_t count = 0;
        (void)SplitCsvLine((*lines)[i], delimiter, 0, &count);
        if (count > kMaxCsvColumns)
            break; // refused below, where the rows before it stay listed
        values += count;
    }
    if (values > kMaxCsvValues) {
        ShowErrorMessage(this, FormatResource("lang.msg_error_csvtoomanyvalues",
                                              {QString::number(values),
                                               QString::number(kMaxCsvValues)}));
        lines = &none;
    }
    lstCSV->setUpdatesEnabled(false);
    lstCSV->clear();
    // clear() takes away the rows but leaves the columns. Without this, a file that yields nothing
    // would keep the captions of the previous one.
    lstCSV->setColumnCount(0);
    for (std::size_t i = 0; i < lines->size(); ++i) {
        std::size_t count = 0;
        const std::vector<std::string> values =
            SplitCsvLine((*lines)[i], delimiter, kMaxCsvColumns, &count);
        // The rows before the overlong line stay and can be imported. Painting is switched on
        // before the message, so the user sees them while it is open. If the first line is the
        // overlong one, there are no columns and OK stays off.
        if (count > kMaxCsvColumns) {
            lstCSV->setUpdatesEnabled(true);
            ShowErrorMessage(this, QStringLiteral("Too many columns: %1. Maximum is %2")
                                       .arg(count)
                                       .arg(kMaxCsvColumns));
            break;
        }
        if (i == 0) {
            QStringList captions;
            // Column numbers start at 1. A first line with Name and Size gives "1: Name" and "2:
            // Size" as header; without a header the captions are "1" and "2", and the line goes on
            // to become a data row.
            for (std::size_t c = 0; c < values.size(); ++c)
                captions << (header ? QStringLiteral("%1: %2").arg(c + 1).arg(toQString(values[c]))
                                    : QString::number(c + 1));
            lstCSV->setColumnCount(static_cast<int>(values.size()));
            lstCSV->setHeaderLabels(captions);
            for (int c = 0; c < lstCSV->columnCount(); ++c)
                lstCSV->header()->resizeSection(c, TAppGuiHelper::ScaleToScreen(kColumnWidth));
            if (header)
                continue;
        }
        auto* row = new QTreeWidgetItem;
        for (std::size_t c = 0; c < values.size(); ++c)
            row->setText(static_cast<int>(c), toQString(values[c]));
        lstCSV->addTopLevelItem(row);
    }
    lstCSV->setUpdatesEnabled(true);
    // A file with nothing but a header has columns and no rows, so it cannot be imported.
    btnOK->setEnabled(lstCSV->topLevelItemCount() > 0 && lstCSV->columnCount() > 0);
}

// Holds data rows only, because Parse turned a header line into captions. The length comes from
// the row itself, so a row with more values than the first line is not cut to that width.
std::vector<std::vector<std::string>> TfrmCSVImportData::Rows() const
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 0; i < lstCSV->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = lstCSV->topLevelItem(i);
        std::vector<std::string> values;
        for (int c = 0; c < row->columnCount(); ++c)
            values.push_back(fromQString(row->text(c)));
        rows.push_back(std::move(values));
    }
    return rows;
}

// The values reach the batch list only here, so Cancel leaves it unchanged. Without a target the
// dialog just closes as accepted.
void TfrmCSVImportData::accept()
{
    if (TargetItems != nullptr)
        ApplyCsvRows(*TargetItems, Rows());
    QDialog::accept();
}

} // namespace nmw
