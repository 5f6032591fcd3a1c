/*
 * Shows the distinct place names of an item list in a two-column table and writes edited names
 * back to the items. The caller sets Items before showing the dialog; showing it fills the table,
 * and accepting it applies the rows before closing. Between those two points the table alone holds
 * the edits, so cancelling leaves the items unchanged. Window placement is saved on either way
 * out.
 */
#include "ui/dialogs/gps_values.h"

#include <map>
#include <string>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// Names that differ only in case count as equal here, so "PARIS" and "Paris" share one map entry.
struct TIgnoreCaseLess
{
    bool operator()(const QString& a, const QString& b) const
    {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    }
};

} // namespace

TGPSValuesForm::TGPSValuesForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TGPSValuesForm"));
    setWindowTitle(QStringLiteral("GPS Values"));
    setMinimumSize(313, 250);
    // Wide enough for both columns until the user's own placement is restored.
    resize(TAppGuiHelper::ScaleToScreen(560), TAppGuiHelper::ScaleToScreen(340));
    auto* layout = new QVBoxLayout(this);
    lblInfo = new QLabel(QStringLiteral("Use the list below to override GPS values."), this);
    lblInfo->setObjectName(QStringLiteral("lblInfo"));
    layout->addWidget(lblInfo);

    ValueListEditor1 = new QTableWidget(0, 2, this);
    ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
    ValueListEditor1->setHorizontalHeaderLabels({toQString(ResourceString("lang.txtoriginalvalue")),
                                                 toQString(ResourceString("lang.txtvalue"))});
    ValueListEditor1->verticalHeader()->hide();
    ValueListEditor1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ValueListEditor1->verticalHeader()->setDefaultSectionSize(TAppGuiHelper::ScaleToScreen(21));
    ValueListEditor1->horizontalHeader()->setStretchLastSection(true);
    ValueListEditor1->setColumnWidth(0, TAppGuiHelper::ScaleToScreen(275));
    ValueListEditor1->setSelectionBehavior(QAbstractItemView::SelectItems);
    layout->addWidget(ValueListEditor1, 1);

    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);
    TAppGuiHelper::RestoreFormPlacement(*this);
}

// Filling happens here and not in the constructor, because Items is still null at that point.
void TGPSValuesForm::showEvent(QShowEvent* event)
{
    TAppGuiHelper::AdjustButtonSizes(*this);
    TAppGuiHelper::PlaceDialogButtons(btnOK, btnCancel);
    FillValues();
    QDialog::showEvent(event);
}

// City, country and state names go into one sorted map. emplace does not overwrite, so the first
// spelling met becomes the row's text. A null Items gives an empty table.
void TGPSValuesForm::FillValues()
{
    std::map<QString, QString, TIgnoreCaseLess> names;
    if (Items != nullptr) {
        for (std::size_t i = 0; i < Items->Count(); ++i) {
            TRenInfo& item = (*Items)[i];
            for (const std::string* name : {&item.GpsCity(), &item.GpsCountry(), &item.GpsState()})
                if (!name->empty())
                    names.emplace(toQString(*name), toQString(*name));
        }
    }
    // Dropping to zero rows first discards the cells of an earlier fill.
    ValueListEditor1->setRowCount(0);
    ValueListEditor1->setRowCount(static_cast<int>(names.size()));
    int row = 0;
    for (const auto& [key, value] : names) {
        ValueListEditor1->setItem(row, 0, new QTableWidgetItem(key));
        ValueListEditor1->setItem(row, 1, new QTableWidgetItem(value));
        ++row;
    }
}

void TGPSValuesForm::ApplyValues()
{
    if (Items == nullptr)
        return;
    // A cell may have no item, in which case it reads as empty text.
    const auto cellText = [this](int row, int column) {
        const QTableWidgetItem* cell = ValueListEditor1->item(row, column);
        return cell != nullptr ? fromQString(cell->text()) : std::string();
    };
    for (int row = 0; row < ValueListEditor1->rowCount(); ++row) {
        const std::string original = cellText(row, 0);
        const std::string replacement = cellText(row, 1);
        // Rows with an empty key are skipped, but an empty replacement is not: it clears the name
        // in matching items.
        if (original.empty() || replacement == original)
            continue;
        // Plain field writes: the items' statuses belong to the runs.
        for (std::size_t i = 0; i < Items->Count(); ++i) {
            TRenInfo& item = (*Items)[i];
            if (item.GpsCity() == original)
                item.SetGpsCity(replacement);
            if (item.GpsCountry() == original)
                item.SetGpsCountry(replacement);
            if (item.GpsState() == original)
                item.SetGpsState(replacement);
        }
    }
}

// The names must be written before the base call, which ends the dialog.
void TGPSValuesForm::accept()
{
    ApplyValues();
    QDialog::accept();
}

// QDialog sends both accept and reject through done, so one override saves the placement for each.
void TGPSValuesForm::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

} // namespace nmw
