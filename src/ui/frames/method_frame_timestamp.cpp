/*
 * Edits which file dates a method changes and where the new value comes from. The source box
 * decides which of three panels is visible: the date parts, the pattern or the metadata field.
 * readMethod fills the controls from the method and writeMethod stores them back, while user edits
 * are reported through ControlChanged. The box has no rows until the first readMethod, so
 * selectedChange falls back to the method's own value until then. The metadata field list is
 * filled anew each time it is opened.
 */
#include "ui/frames/method_frame_timestamp.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "metadata/meta_data.h"
#include "methods/timestamp.h"

namespace nmw {

namespace {

// The sources in the order the box lists them, with their captions.
struct TSetToEntry
{
    // Stored as the row's item data, so the order of the rows is free of the enum's numeric
    // values.
    TTimestampChange change;
    // A resource key, not the text shown; readMethod looks the text up when it fills the box.
    const char* caption;
};
constexpr TSetToEntry kSetTo[] = {
    {TTimestampChange::now, "lang.txtnow"},
    {TTimestampChange::created, "lang.txtcreateddatetime"},
    {TTimestampChange::modified, "lang.txtmodifieddatetime"},
    {TTimestampChange::accessed, "lang.txtaccesseddatetime"},
    {TTimestampChange::image, "lang.txtimagedatetime"},
    {TTimestampChange::absolute, "lang.txtabsolutedatetime"},
    {TTimestampChange::relative, "lang.txtrelativedatetime"},
    {TTimestampChange::filenamepattern, "lang.txtfilenamepattern"},
    {TTimestampChange::dirnamepattern, "lang.txtparentfolderpattern"},
    {TTimestampChange::metadata, "lang.txtmetadatafield"},
};

const QString kCreatedHint = QStringLiteral(
    "This system keeps no settable creation time: items whose creation time this method would "
    "change get an error when the batch runs.");

// A substring test that ignores case, so "CreateDate" and "Runtime" both pass and "Artist" does
// not.
bool containsDateWord(const std::string& name)
{
    const QString text = toQString(name);
    return text.contains(QLatin1String("time"), Qt::CaseInsensitive) ||
           text.contains(QLatin1String("date"), Qt::CaseInsensitive);
}

} // namespace

void TDropDownComboBox::showPopup()
{
    // The signal goes out before the popup opens, so a directly connected slot can fill the list
    // in time to be shown.
    Q_EMIT dropDown();
    QComboBox::showPopup();
}

TMethodFrameTimestamp::TMethodFrameTimestamp(QWidget* parent)
    : TMethodFrameCommon(parent, "TMethodFrameTimestamp", "method_timestamp")
{
    // The method changes dates of checked items and tests no condition: no apply-to row.
    TMethodFrameCommon::pnlApplyTo->setObjectName(QString());
    TMethodFrameCommon::pnlApplyTo->hide();

    // Takes over the object name just removed from the base class's row, so a lookup by that name
    // finds this panel and not the hidden one.
    pnlApplyToDates = addPanel("pnlApplyTo");
    auto* dates = new QWidget(pnlApplyToDates);
    auto* dateRow = new QVBoxLayout(dates);
    dateRow->setContentsMargins(0, 0, 0, 0);
    dateRow->setSpacing(0);
    const auto addDate = [&](const QString& caption, const char* name) {
        auto* check = new QCheckBox(caption, dates);
        check->setObjectName(QString::fromLatin1(name));
        dateRow->addWidget(check);
        connect(check, &QCheckBox::toggled, this, [this] { ControlChanged(); });
        return check;
    };
    chkApplyToCreated = addDate(QStringLiteral("Created date and time"), "chkApplyToCreated");
    chkApplyToCreated->setToolTip(kCreatedHint);
    chkApplyToModified = addDate(QStringLiteral("Modified date and time"), "chkApplyToModified");
    chkApplyToAccessed = addDate(QStringLiteral("Accessed date and time"), "chkApplyToAccessed");
    form(pnlApplyToDates)->addRow(QStringLiteral("Apply to:"), dates);

    pnlSetTo = addPanel("pnlSetTo");
    // Left empty here; the first readMethod adds the rows.
    cbSetTo = addCombo(pnlSetTo, QStringLiteral("Set to:"), "cbSetTo", {});

    pnlDateTimeParts = addPanel("pnlDateTimeParts");
    auto* parts = new QWidget(pnlDateTimeParts);
    auto* partRow = new QHBoxLayout(parts);
    partRow->setContentsMargins(0, 0, 0, 0);
    edtDay = addPart(partRow, QStringLiteral("Day:"), "edtDay");
    edtMonth = addPart(partRow, QStringLiteral("Month:"), "edtMonth");
    edtYear = addPart(partRow, QStringLiteral("Year:"), "edtYear");
    edtHour = addPart(partRow, QStringLiteral("Hour:"), "edtHour");
    edtMin = addPart(partRow, QStringLiteral("Min:"), "edtMin");
    edtSec = addPart(partRow, QStringLiteral("Sec:"), "edtSec");
    partRow->addStretch(1);
    form(pnlDateTimeParts)->addRow(parts);
    // This panel and the two below start hidden, and applyRules shows the one the chosen source
    // needs.
    pnlDateTimeParts->hide();

    pnlPattern = addPanel("pnlPattern");
    edtPattern = addEdit(pnlPattern, QStringLiteral("Pattern:"), "edtPattern");
    pnlPattern->hide();

    pnlMetadata = addPanel("pnlMetadata");
    cbMetadataField = new TDropDownComboBox(pnlMetadata);
    cbMetadataField->setObjectName(QStringLiteral("cbMetadataField"));
    cbMetadataField->setEditable(true);
    // A typed field name is used as text only; pressing Enter does not add it to the list.
    cbMetadataField->setInsertPolicy(QComboBox::NoInsert);
    form(pnlMetadata)->addRow(QStringLiteral("Field:"), cbMetadataField);
    connect(cbMetadataField, &QComboBox::editTextChanged, this, [this] { ControlChanged(); });
    connect(cbMetadataField, &TDropDownComboBox::dropDown, this,
            [this] { cbMetadataFieldDropDown(); });
    pnlMetadata->hide();
}

QLineEdit* TMethodFrameTimestamp::addPart(QLayout* row, const QString& caption, const char* name)
{
    auto* panel = new QWidget(this);
    // Skipping three characters drops the "edt" prefix, so "edtDay" names its panel "pnlDay". The
    // name passed in must therefore have at least three characters.
    panel->setObjectName(QStringLiteral("pnl") + QString::fromLatin1(name + 3));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    auto* label = new QLabel(caption, panel);
    auto* edit = new QLineEdit(panel);
    edit->setObjectName(QString::fromLatin1(name));
    // Room for six digits plus 12 pixels, which keeps the six parts narrow enough to share a row.
    edit->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    label->setBuddy(edit);
    column->addWidget(label);
    column->addWidget(edit);
    row->addWidget(panel);
    connect(edit, &QLineEdit::textChanged, this, [this] { ControlChanged(); });
    return edit;
}

void TMethodFrameTimestamp::SetMethod(TBatchMethodTimestamp* method)
{
    // Method is set before binding because readMethod and writeMethod use it without a null test.
    Method = method;
    bindMethod(method);
}

void TMethodFrameTimestamp::readMethod()
{
    // The rows are added once and reused for each method bound later.
    if (cbSetTo->count() == 0) {
        for (const TSetToEntry& entry : kSetTo)
            cbSetTo->addItem(toQString(ResourceString(entry.caption)),
                             static_cast<int>(entry.change));
        cbSetTo->setCurrentIndex(0);
    }
    chkApplyToCreated->setChecked((Method->ApplyTo & TimestampBit(TTimestampApplyTo::created)) != 0);
    chkApplyToAccessed->setChecked((Method->ApplyTo & TimestampBit(TTimestampApplyTo::accessed)) !=
                                   0);
    chkApplyToModified->setChecked((Method->ApplyTo & TimestampBit(TTimestampApplyTo::modified)) !=
                                   0);
    // A source without a row in kSetTo selects the first row, "now", and the next writeMethod
    // stores that choice.
    const int found = cbSetTo->findData(static_cast<int>(Method->Change));
    cbSetTo->setCurrentIndex(found >= 0 ? found : 0);
    edtDay->setText(QString::number(Method->Day));
    edtMonth->setText(QString::number(Method->Month));
    edtYear->setText(QString::number(Method->Year));
    edtHour->setText(QString::number(Method->Hour));
    edtMin->setText(QString::number(Method->Minute));
    edtSec->setText(QString::number(Method->Second));
    edtPattern->setText(toQString(Method->Pattern));
    cbMetadataField->setEditText(toQString(Method->MetadataField));
}

// Gives the enum value as an int. Without a current row there is no item data to read, so the
// method's stored source is used.
int TMethodFrameTimestamp::selectedChange() const
{
    return cbSetTo->currentIndex() >= 0 ? cbSetTo->currentData().toInt()
                                        : static_cast<int>(Method->Change);
}

void TMethodFrameTimestamp::writeMethod()
{
    // The set is rebuilt from the three boxes, so a cleared box also clears its bit.
    Method->ApplyTo = static_cast<TTimestampApplyToSet>(
        (chkApplyToCreated->isChecked() ? TimestampBit(TTimestampApplyTo::created) : 0) |
        (chkApplyToAccessed->isChecked() ? TimestampBit(TTimestampApplyTo::accessed) : 0) |
        (chkApplyToModified->isChecked() ? TimestampBit(TTimestampApplyTo::modified) : 0));
    // The source is stored before the parts are read, because it decides what an unreadable part
    // means.
    if (cbSetTo->currentIndex() >= 0)
        Method->Change = static_cast<TTimestampChange>(cbSetTo->currentData().toInt());
    // For a shift an empty or unreadable part means "no change of that part"; for a fixed date
    // it leaves the stored part alone until the text is a number again.
    const bool relative = Method->Change == TTimestampChange::relative;
    // With 5 stored, the text " 7 " gives 7. The text "abc", an empty edit or a number too large
    // for an int gives 0 for a shift and keeps 5 for the other sources.
    const auto readPart = [relative](const QLineEdit* edit, std::int32_t& part) {
        bool ok = false;
        const int value = edit->text().trimmed().toInt(&ok);
        if (ok)
            part = value;
        else if (relative)
            part = 0;
    };
    readPart(edtDay, Method->Day);
    readPart(edtMonth, Method->Month);
    readPart(edtYear, Method->Year);
    readPart(edtHour, Method->Hour);
    readPart(edtMin, Method->Minute);
    readPart(edtSec, Method->Second);
    // Pattern and field are stored even while their panels are hidden, so switching the source
    // back and forth does not lose them.
    Method->Pattern = fromQString(edtPattern->text());
    Method->MetadataField = fromQString(cbMetadataField->currentText());
}

// At most one panel is visible. Sources such as now or created need no further input and hide all
// three.
void TMethodFrameTimestamp::applyRules()
{
    const auto change = static_cast<TTimestampChange>(selectedChange());
    pnlDateTimeParts->setVisible(change == TTimestampChange::absolute ||
                                 change == TTimestampChange::relative);
    pnlPattern->setVisible(change == TTimestampChange::filenamepattern ||
                           change == TTimestampChange::dirnamepattern);
    pnlMetadata->setVisible(change == TTimestampChange::metadata);
}

void TMethodFrameTimestamp::cbMetadataFieldDropDown()
{
    // Filling the list must neither lose the typed name nor count as an edit.
    const QSignalBlocker blocker(cbMetadataField);
    // clear() also empties the edit, and the first item added can put its own name there, so the
    // typed text is held aside and put back last.
    const QString typed = cbMetadataField->currentText();
    cbMetadataField->clear();
    for (const std::string& name : TMetaDataDictionary::GetAllKeyNames())
        if (containsDateWord(name))
            cbMetadataField->addItem(toQString(name));
    cbMetadataField->setEditText(typed);
}

std::string TMethodFrameTimestamp::SummaryText() const
{
    // The caption of the chosen source, which is empty until the first readMethod has filled the
    // box.
    return fromQString(cbSetTo->currentText());
}

} // namespace nmw
