/*
 * Provides the windows shown around long operations. TProgress accompanies a batch through
 * StartBatch, ItemDone for each item, EndBatch and ShowResult; ItemDone sorts the file names into
 * lists, and closeEvent hands the list the user chose to the AddItems callback. TProgressError
 * lists erroneous items and records whether to stop or to skip them. TProgressAdd shows the
 * progress of a loop run by its caller and reports a cancel through the flag CancelRequested
 * points to. TProgress and TProgressAdd are shown without an event loop of their own, so they
 * process events explicitly to get painted.
 */
#include "ui/dialogs/progress.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "items/ren_info.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// A value of mainAddfilesafterbatch outside the list choices 0 to 4: it keeps the result page open
// even after a batch without errors.
constexpr int kAskAfterBatch = 100;
constexpr qint64 kPumpIntervalMs = 50;
constexpr int kPumpMaxMs = 10;
// The captions of the result page's status panels; the counts follow them.
const char* const kStatusPanelTexts[] = {"Total files: ", "Successfull:", "Errors:"};

QString rs(const char* name)
{
    return toQString(ResourceString(name));
}

QLabel* newLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// A caption with a right-aligned count "0" beside it.
void addValueRow(QVBoxLayout& layout, QLabel* caption, QLabel*& captionField, QLabel*& valueField,
                 const char* valueName)
{
    auto* row = new QHBoxLayout;
    // Both references are outputs that set the dialog's members. The count label gets the
    // caption's parent, so the caption must have been created with one.
    captionField = caption;
    valueField = newLabel(caption->parentWidget(), valueName, QStringLiteral("0"));
    valueField->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(captionField);
    row->addWidget(valueField);
    layout.addLayout(row);
}

// This order is the meaning of the index wherever it is used: 0 none, 1 all, 2 with errors, 3
// without errors, 4 unchanged. ShowResult's listCounts and closeEvent's lists follow it, as does
// the stored setting. The index is not checked, so it must be 0 to 4.
QString addFilesCaption(int index)
{
    static const char* const kNames[] = {"lang.txtnone", "lang.txtallitems", "lang.txtwitherrors",
                                         "lang.txtwithouterrors", "lang.txtunchangeditems"};
    return rs(kNames[index]);
}

QTreeWidget* newReportView(QWidget* parent, const QStringList& headers)
{
    auto* view = new QTreeWidget(parent);
    view->setObjectName(QStringLiteral("ListView1"));
    view->setRootIsDecorated(false);
    // Equal row heights spare the view from measuring each row, which matters with long lists.
    view->setUniformRowHeights(true);
    view->setHeaderLabels(headers);
    view->header()->setSectionsClickable(false);
    return view;
}

} // namespace

// --- TProgress --------------------------------------------------------------------------------

TProgress::TProgress(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TProgress"));
    setWindowTitle(QStringLiteral("Progress"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);

    pnlProgress = new QWidget(this);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    auto* progressLayout = new QVBoxLayout(pnlProgress);
    lblPleaseWait = newLabel(pnlProgress, "lblPleaseWait",
                             QStringLiteral("Please wait while performing batch..."));
    progressLayout->addWidget(lblPleaseWait);
    addValueRow(*progressLayout,
                newLabel(pnlProgress, "lblTotalFiles", QStringLiteral("Total amount of files: ")),
                lblTotalFiles, lblTotalFilesValue, "lblTotalFilesValue");
    addValueRow(*progressLayout,
                newLabel(pnlProgress, "lblErrorsFound", QStringLiteral("Errors found:")),
                lblErrorsFound, lblErrorsFoundValue, "lblErrorsFoundValue");
    ProgressBar1 = new QProgressBar(pnlProgress);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setValue(0);
    progressLayout->addWidget(ProgressBar1);
    btnSeeErrors = new QPushButton(QStringLiteral("See Errors"), pnlProgress);
    btnSeeErrors->setObjectName(QStringLiteral("btnSeeErrors"));
    // Stays hidden until ShowResult, when the error list is complete.
    btnSeeErrors->hide();
    progressLayout->addWidget(btnSeeErrors, 0, Qt::AlignLeft);
    progressLayout->addStretch(1);
    layout->addWidget(pnlProgress, 1);

    pnlErrors = new QWidget(this);
    pnlErrors->setObjectName(QStringLiteral("pnlErrors"));
    auto* errorsLayout = new QVBoxLayout(pnlErrors);
    errorsLayout->setContentsMargins(0, 0, 0, 0);
    ListView1 = newReportView(pnlErrors, {QStringLiteral("Filename"), QStringLiteral("ErrorCode"),
                                          QStringLiteral("Error Desc")});
    ListView1->headerItem()->setTextAlignment(1, Qt::AlignRight);
    errorsLayout->addWidget(ListView1, 1);
    StatusBar1 = new QStatusBar(pnlErrors);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        statusPanels[i] = new QLabel(QString::fromLatin1(kStatusPanelTexts[i]), StatusBar1);
        StatusBar1->addWidget(statusPanels[i], 1);
    }
    errorsLayout->addWidget(StatusBar1);
    // The error page shares the layout with pnlProgress; ShowErrors swaps the two.
    pnlErrors->hide();
    layout->addWidget(pnlErrors, 1);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addWidget(newLabel(Panel1, "lblAddFiles", QStringLiteral("Add files:")));
    cbAddFiles = new QComboBox(Panel1);
    cbAddFiles->setObjectName(QStringLiteral("cbAddFiles"));
    for (int i = 0; i < 5; ++i)
        cbAddFiles->addItem(addFilesCaption(i));
    const int stored = Config().mainAddfilesafterbatch;
    // A stored 1 to 4 is preselected. Other values, such as 0 or kAskAfterBatch, select nothing,
    // and ShowResult later turns that -1 into entry 0.
    cbAddFiles->setCurrentIndex(stored >= 1 && stored <= 4 ? stored : -1);
    bottom->addWidget(cbAddFiles);
    chkNeverAskAgain = new QCheckBox(QStringLiteral("Never ask again"), Panel1);
    chkNeverAskAgain->setObjectName(QStringLiteral("chkNeverAskAgain"));
    bottom->addWidget(chkNeverAskAgain);
    bottom->addStretch(1);
    btnOK = new QPushButton(QStringLiteral("OK"), Panel1);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    bottom->addWidget(btnOK);
    // Panel1 appears only in ShowResult. Its visibility also tells closeEvent that there is a
    // finished result to add back.
    Panel1->hide();
    layout->addWidget(Panel1);

    connect(btnSeeErrors, &QPushButton::clicked, this, [this] { ShowErrors(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { Ok(); });
    resize(TAppGuiHelper::ScaleToScreen(420), TAppGuiHelper::ScaleToScreen(190));
}

// Opens the window and returns at once, so that the caller can run the batch and report each item
// to ItemDone.
void TProgress::StartBatch(int itemCount)
{
    ProgressBar1->setMaximum(itemCount);
    ProgressBar1->setValue(0);
    // Rows added during the batch are painted once at its end.
    ListView1->setUpdatesEnabled(false);
    lblTotalFilesValue->setText(QString::number(itemCount));
    // Modality has to be set before show(), as it has no effect on a window already visible. It
    // blocks input to the other windows while the batch processes events.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    // Gives the window its first paint before the batch occupies the thread.
    QCoreApplication::processEvents();
    // Starts the clock that ItemDone compares with kPumpIntervalMs.
    pumped_.start();
}

// Expects the item after it was processed, with its final ErrorCode; each call moves the bar by
// one.
void TProgress::ItemDone(const TRenInfo& item)
{
    ProgressBar1->setValue(ProgressBar1->value() + 1);
    // The window stays painted and answering with events run every 50 ms, for 10 ms at most:
    // run per item, whatever arrives meanwhile (paths handed over by the hundred, a busy
    // socket) would take the batch's time.
    if (!pumped_.isValid() || pumped_.elapsed() >= kPumpIntervalMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, kPumpMaxMs);
        // Restarted after the events have run, so the next 50 ms count from their end and the time
        // they took is not included.
        pumped_.start();
    }
    // A successful item is recorded under its new full name, a failed one under its old name. The
    // lists overlap: of 5 items with 1 failure and 2 successes without changes, AllItems gets 5,
    // ItemsWithoutErrors 4, ItemsWithErrors 1 and UnchangedItems 2.
    if (IsSuccessCode(item.ErrorCode)) {
        const std::string target = item.GetNewFullName();
        ItemsWithoutErrors.push_back(target);
        AllItems.push_back(target);
        if (!item.HasChanges())
            UnchangedItems.push_back(item.Filename);
    } else {
        AllItems.push_back(item.Filename);
        ItemsWithErrors.push_back(item.Filename);
        // Passing the view as parent both inserts the row and makes the view its owner.
        auto* row = new QTreeWidgetItem(ListView1);
        row->setText(0, toQString(item.Filename));
        row->setText(1, QString::number(item.ErrorCode));
        row->setTextAlignment(1, Qt::AlignRight);
        row->setText(2, toQString(StatusText(item.ErrorCode)));
        lblErrorsFoundValue->setText(QString::number(ItemsWithErrors.size()));
    }
}

// Turns painting of the error list back on, which StartBatch switched off, and fills the bar even
// if fewer items were reported than announced.
void TProgress::EndBatch()
{
    ListView1->setUpdatesEnabled(true);
    ProgressBar1->setValue(ProgressBar1->maximum());
}

// Turns the window into the result page, or closes it straight away when there is nothing to ask.
// It reads the final lists, so it belongs after the last ItemDone.
void TProgress::ShowResult()
{
    // Needed even when the window closes at the end of this method, because closeEvent adds files
    // back only while Panel1 is visible.
    Panel1->show();
    lblPleaseWait->hide();
    btnSeeErrors->show();
    // These follow kStatusPanelTexts: total, successful, errors. The list counts below have errors
    // before successes, as in addFilesCaption.
    const std::size_t counts[] = {AllItems.size(), ItemsWithoutErrors.size(),
                                  ItemsWithErrors.size()};
    for (int i = 0; i < 3; ++i)
        statusPanels[i]->setText(QString::fromLatin1(kStatusPanelTexts[i]) + QLatin1Char(' ') +
                                 QString::number(counts[i]));
    // Read before clear(), which loses the selection. The entries are then rebuilt with their
    // counts, for example "(4)" after the caption.
    const int remembered = cbAddFiles->currentIndex();
    const std::size_t listCounts[] = {AllItems.size(), ItemsWithErrors.size(),
                                      ItemsWithoutErrors.size(), UnchangedItems.size()};
    cbAddFiles->clear();
    cbAddFiles->addItem(addFilesCaption(0));
    for (int i = 1; i <= 4; ++i)
        cbAddFiles->addItem(addFilesCaption(i) + QStringLiteral(" (") +
                            QString::number(listCounts[i - 1]) + QLatin1Char(')'));
    // With no earlier selection, -1 becomes 0, the entry that adds nothing back.
    cbAddFiles->setCurrentIndex(remembered >= 0 && remembered <= 4 ? remembered : 0);
    lblErrorsFoundValue->setText(QString::number(ItemsWithErrors.size()));
    if (!ItemsWithErrors.empty()) {
        // Changes only the text colour in a copy of the caption's palette, then gives that palette
        // to the caption and its count.
        QPalette palette = lblErrorsFound->palette();
        palette.setColor(QPalette::WindowText, TAppGuiHelper::Theme().ErrorTextColor);
        lblErrorsFound->setPalette(palette);
        lblErrorsFoundValue->setPalette(palette);
    }
    setCursor(Qt::ArrowCursor);
    // Without errors and with a remembered choice the page is not left open: Ok() closes it and
    // closeEvent applies the selected list. A single error keeps it open whatever the setting.
    if (ItemsWithErrors.empty() && Config().mainAddfilesafterbatch != kAskAfterBatch)
        Ok();
}

// Replaces the progress page with the error list and enlarges the window for it. Nothing switches
// back.
void TProgress::ShowErrors()
{
    pnlErrors->show();
    pnlProgress->hide();
    resize(TAppGuiHelper::ScaleToScreen(600), TAppGuiHelper::ScaleToScreen(400));
    ListView1->header()->resizeSection(0, TAppGuiHelper::ScaleToScreen(330));
}

void TProgress::Ok()
{
    // Saving an index from 0 to 4 replaces kAskAfterBatch, so later batches without errors close
    // by themselves and use this choice.
    if (chkNeverAskAgain->isChecked()) {
        Config().mainAddfilesafterbatch = cbAddFiles->currentIndex();
        Config().Save();
    }
    // Closing sends the close event, and it is there that the chosen list is added back.
    close();
}

void TProgress::closeEvent(QCloseEvent* event)
{
    // Closing is never refused; every close applies the chosen add-back list.
    const std::vector<std::string>* lists[] = {nullptr, &AllItems, &ItemsWithErrors,
                                               &ItemsWithoutErrors, &UnchangedItems};
    // The range test comes before lists[choice] is used, since -1 lies outside the array and entry
    // 0 is a null pointer. A close during the batch adds nothing, because Panel1 is still hidden.
    const int choice = cbAddFiles->currentIndex();
    if (Panel1->isVisible() && choice >= 1 && choice <= 4 && AddItems && !lists[choice]->empty())
        AddItems(*lists[choice]);
    event->accept();
}

// --- TProgressError ---------------------------------------------------------------------------

TProgressError::TProgressError(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TProgressError"));
    setWindowTitle(QStringLiteral("Errors has been found"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    lblMessage = newLabel(this, "lblMessage",
                          QStringLiteral("Errors has been found in the files selected for the "
                                         "batch. The following files cannot be renamed. Choose an "
                                         "action below. No files have been renamed yet."));
    lblMessage->setWordWrap(true);
    layout->addWidget(lblMessage);
    ListView1 = newReportView(this, {QStringLiteral("Filename"), QStringLiteral("Error")});
    layout->addWidget(ListView1, 1);
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    statusPanels[0] = new QLabel(QStringLiteral("Total files: "), StatusBar1);
    statusPanels[1] = new QLabel(QStringLiteral("Errors:"), StatusBar1);
    StatusBar1->addWidget(statusPanels[0], 1);
    StatusBar1->addWidget(statusPanels[1], 1);
    layout->addWidget(StatusBar1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnStop = new QPushButton(QStringLiteral("Stop batch"), this);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    // As the default button, Stop is what Enter triggers, so skipping takes a deliberate choice.
    btnStop->setDefault(true);
    btnSkip = new QPushButton(QStringLiteral("Skip erroneous files"), this);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    buttons->addWidget(btnStop);
    buttons->addWidget(btnSkip);
    layout->addLayout(buttons);
    // Both buttons accept the dialog, so its result code does not tell them apart; the caller has
    // to read SkipErroneous.
    connect(btnStop, &QPushButton::clicked, this, [this] {
        SkipErroneous = false;
        accept();
    });
    connect(btnSkip, &QPushButton::clicked, this, [this] {
        SkipErroneous = true;
        accept();
    });
    resize(TAppGuiHelper::ScaleToScreen(600), TAppGuiHelper::ScaleToScreen(400));
}

// Appends one row for each item without clearing the list, so a second call would add to the
// first. The two totals come from the caller and are not derived from the items.
void TProgressError::Fill(const std::vector<const TRenInfo*>& items, int itemCount, int errorCount)
{
    ListView1->setUpdatesEnabled(false);
    for (const TRenInfo* item : items) {
        auto* row = new QTreeWidgetItem(ListView1);
        row->setText(0, toQString(item->Filename));
        // The status text is inserted last, so a percent sign followed by a digit inside it is not
        // taken for a placeholder. Code 5 gives a row starting with "(5) ".
        row->setText(1, QStringLiteral("(%1) %2")
                            .arg(item->ErrorCode)
                            .arg(toQString(StatusText(item->ErrorCode))));
    }
    ListView1->setUpdatesEnabled(true);
    statusPanels[0]->setText(QStringLiteral("Total files: ") + QString::number(itemCount));
    statusPanels[1]->setText(QStringLiteral("Errors:") + QString::number(errorCount));
}

// --- TProgressAdd -----------------------------------------------------------------------------

TProgressAdd::TProgressAdd(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TProgressAdd"));
    setWindowTitle(QStringLiteral("Please Wait"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    lblAddingFiles = newLabel(this, "lblAddingFiles", rs("lang.txtaddingfiles"));
    lblAddingFiles->setAlignment(Qt::AlignCenter);
    layout->addWidget(lblAddingFiles);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    layout->addWidget(ProgressBar1);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setDefault(true);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    // The click only raises the flag; the window stays open until the caller's loop sees the flag
    // and ends. The pointer must stay valid while the window can still be used.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (CancelRequested != nullptr)
            *CancelRequested = true;
    });
    setMinimumWidth(TAppGuiHelper::ScaleToScreen(320));
}

// Shows the window without waiting, for a loop run by the caller. Text and range are set anew at
// each call, so one window can serve several operations in turn.
void TProgressAdd::Begin(const QString& text, int maximum)
{
    lblAddingFiles->setText(text);
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(0);
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    // Paints the window before the caller's loop begins.
    QCoreApplication::processEvents();
}

// Moves the bar without processing events, so the caller's loop has to do that for a click on
// Cancel to arrive.
void TProgressAdd::SetPosition(int position)
{
    ProgressBar1->setValue(position);
}

void TProgressAdd::Finish()
{
    // Hiding first lets the events below repaint what the window covered. It also makes
    // isVisible() false, so that a later close is accepted.
    hide();
    QCoreApplication::processEvents();
}

void TProgressAdd::closeEvent(QCloseEvent* event)
{
    // The running loop closes the window when it notices the cancel; the title bar's close
    // button only asks for it.
    if (isVisible() && CancelRequested != nullptr) {
        *CancelRequested = true;
        // Ignoring the event keeps the window on screen while the loop still runs.
        event->ignore();
        return;
    }
    // Reached when the window is already hidden or no cancel flag is set.
    event->accept();
}

// QDialog calls this for the Escape key. The base method is left out because it would hide the
// window while the loop goes on; with no flag set, Escape does nothing.
void TProgressAdd::reject()
{
    if (CancelRequested != nullptr)
        *CancelRequested = true;
}

} // namespace nmw
