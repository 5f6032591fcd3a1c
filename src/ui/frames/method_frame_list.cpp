#include "ui/frames/method_frame_list.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/path_parts.h"
#include "app/platform/qt_text.h"
#include "app/platform/whole_file.h"
#include "app/resource_strings.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "ui/frames/edit_popup.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

QString listFilter()
{
    return toQString(ResourceString("lang.txttextlist")) + QStringLiteral(" (*.txt);;") +
           toQString(ResourceString("lang.txtall")) + QStringLiteral(" (*)");
}

} // namespace

TMethodFrameList::TMethodFrameList(QWidget* parent)
    : TMethodFrameOf(parent, "TMethodFrameList", "method_list")
{
    QWidget* top = addPanel("pnlButtons");
    auto* buttons = new QHBoxLayout(top);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnLoad = new QPushButton(QStringLiteral("Load list"), top);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnSave = new QPushButton(QStringLiteral("Save list"), top);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnPopulate = new QPushButton(QStringLiteral("Populate list"), top);
    btnPopulate->setObjectName(QStringLiteral("btnPopulate"));
    for (QPushButton* b : {btnLoad, btnSave, btnPopulate})
        buttons->addWidget(b);
    buttons->addStretch(1);

    QWidget* editor = addPanel("pnlEditor");
    auto* editorLayout = new QVBoxLayout(editor);
    editorLayout->setContentsMargins(0, 0, 0, 0);
    NewNames = new QPlainTextEdit(editor);
    NewNames->setObjectName(QStringLiteral("NewNames"));
    NewNames->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    NewNames->setLineWrapMode(QPlainTextEdit::NoWrap);
    NewNames->setMinimumHeight(TAppGuiHelper::ScaleToScreen(120));
    editorLayout->addWidget(NewNames);
    // The lines may hold tags: the shared popup inserts one at the caret.
    InstallEditPopup(*NewNames);

    pnlMsg = addNote(addPanel("pnlMsg", true), QString(), "pnlMsg");
    pnlMsg->setWordWrap(true);
    pnlMsg->hide();

    connect(NewNames, &QPlainTextEdit::textChanged, this, &TMethodFrameList::ControlChanged);
    connect(btnLoad, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(
            this, toQString(ResourceString("lang.txtloadlist")), QString(), listFilter());
        if (!file.isEmpty())
            LoadList(fromQString(file));
    });
    connect(btnSave, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getSaveFileName(this, QString(), QString(),
                                                          listFilter());
        if (!file.isEmpty())
            SaveList(fromQString(file));
    });
    connect(btnPopulate, &QPushButton::clicked, this, [this] {
        if (NewNames->toPlainText().trimmed().isEmpty() ||
            AskYesNo(this, toQString(ResourceString("lang.msg_confirm_populatelist"))))
            PopulateList();
    });
}

std::string TMethodFrameList::SummaryText() const
{
    return {};
}

void TMethodFrameList::readMethod()
{
    QStringList lines;
    for (const std::string& name : Method->NewNames)
        lines << toQString(name);
    NewNames->setPlainText(lines.join(QLatin1Char('\n')));
}

void TMethodFrameList::writeMethod()
{
    Method->SetNewNamesText(fromQString(NewNames->toPlainText()));
}

void TMethodFrameList::LoadList(const std::string& path)
{
    std::string text;
    try {
        text = readWholeFile(path);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    QStringList lines = toQString(text).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = toQString(fileNamePart(fromQString(line)));
    }
    NewNames->setPlainText(lines.join(QLatin1Char('\n')));
}

void TMethodFrameList::SaveList(const std::string& path) const
{
    try {
        writeWholeFileReplacing(path, fromQString(NewNames->toPlainText()));
    } catch (const std::exception& e) {
        ShowErrorMessage(const_cast<TMethodFrameList*>(this), toQString(e.what()));
    }
}

void TMethodFrameList::PopulateList()
{
    TBatchList* items = CurrentItems ? CurrentItems() : nullptr;
    if (items == nullptr || Method == nullptr)
        return;
    QStringList lines;
    for (std::size_t i = 0; i < items->Count(); ++i) {
        const TRenInfo& item = (*items)[i];
        std::string name = item.Name;
        if (item.isFile) {
            if (Method->ApplyTo == TApplyTo::extension)
                name = item.Extension;
            else if (Method->ApplyTo == TApplyTo::nameandextension)
                name += item.Extension;
        }
        lines << toQString(name);
    }
    NewNames->setPlainText(lines.join(QLatin1Char('\n')));
}

void TMethodFrameList::UpdateAfterBatch()
{
    const QString text =
        Config().renamePairrename
            ? toQString(ResourceString("lang.msg_info_pairrenamingnotrecommened"))
            : QString();
    pnlMsg->setText(text);
    pnlMsg->setVisible(!text.isEmpty());
}

} // namespace nmw
