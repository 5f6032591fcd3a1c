/*
 * Turns the state of a form into a console command line that is rebuilt after each change. The
 * constructor lays out the controls, fills the item order list, connects the change signals and
 * calls UpdateCommand once. From then on UpdateCommand is the hub: it enables the controls that
 * fit the chosen source and batch mode, reads all choices in one pass and derives both Options and
 * the shown text from them. The browse buttons only write into a field, so their result travels
 * the same way as typed text. Copying and saving take the finished text back from edtCommand and
 * compose nothing themselves.
 */
#include "ui/dialogs/command_line_config.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/columns.h"
#include "app/platform/qt_text.h"
#include "app/platform/whole_file.h"
#include "app/resource_strings.h"
#include "metadata/meta_data.h"
#include "ui/dialogs/add_dir.h"
#include "ui/gui_helper.h"
#include "ui/main/application.h"

namespace nmw {

namespace {

QString rs(const char* name)
{
    return toQString(ResourceString(name));
}

// Works on its own copy, since the text is passed by value and remove() changes it in place. Only
// the plain space goes; tabs and other white space stay. With the lower-casing done by the caller,
// "Last Used" would become "lastused", one word that needs no quoting for blanks.
QString withoutBlanks(QString text)
{
    return text.remove(QLatin1Char(' '));
}

} // namespace

TfrmCommandLine::TfrmCommandLine(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmCommandLine"));
    setWindowTitle(QStringLiteral("Command line configuration"));
    // Clears a single flag and keeps the rest, so the window loses only the "?" button of its
    // title bar.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The design size, not a fixed one: longer captions (German) widen the label column, and the
    // layout's minimum then grows the window rather than cutting the source choices short.
    resize(TAppGuiHelper::ScaleToScreen(672), TAppGuiHelper::ScaleToScreen(621));

    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    int row = 0;
    const auto label = [this](const char* name, const QString& text) {
        return Named(new QLabel(text, this), name);
    };
    const auto edit = [this](const char* name) { return Named(new QLineEdit(this), name); };
    const auto dots = [this](const char* name, const char* hint) {
        auto* button = Named(new QPushButton(QStringLiteral("..."), this), name);
        button->setToolTip(QString::fromLatin1(hint));
        button->setFixedWidth(TAppGuiHelper::ScaleToScreen(30));
        return button;
    };
    // Captures row by reference, so the order of the calls is the order on screen. A null caption
    // leaves column 0 empty but still uses up a row: the method list file gets row 0, the item
    // types row 1, and the source buttons, without caption, row 2. The third column is filled only
    // for fields with a browse button.
    const auto addRow = [&](QWidget* caption, QWidget* control, QWidget* extra = nullptr) {
        if (caption != nullptr)
            grid->addWidget(caption, row, 0);
        grid->addWidget(control, row, 1);
        if (extra != nullptr)
            grid->addWidget(extra, row, 2);
        ++row;
    };

    lblMethodListFile = label("lblMethodListFile", QStringLiteral("Method list file:"));
    edtMethodListFile = edit("edtMethodListFile");
    btnMethodListFile = dots("btnMethodListFile", "Select file");
    addRow(lblMethodListFile, edtMethodListFile, btnMethodListFile);

    lblItemTypes = label("lblItemTypes", QStringLiteral("Item types:"));
    cbItemTypes = Named(new QComboBox(this), "cbItemTypes");
    // The position carries the meaning: Choices takes index 1 as folders and any other index as
    // files, so these two entries must keep their order.
    cbItemTypes->addItems({rs("lang.txtfiles"), rs("lang.txtfolders")});
    cbItemTypes->setCurrentIndex(0);
    addRow(lblItemTypes, cbItemTypes);

    // The three radio buttons share this widget as parent, which makes them exclude one another
    // without a button group. None is checked here, so the dialog opens with no item source and
    // with the fields of all three sources disabled.
    auto* sources = new QWidget(this);
    auto* sourcesLayout = new QHBoxLayout(sources);
    sourcesLayout->setContentsMargins(0, 0, 0, 0);
    rbItemsFromPath =
        Named(new QRadioButton(QStringLiteral("Items from path"), sources), "rbItemsFromPath");
    rbListOfItems =
        Named(new QRadioButton(QStringLiteral("List of items"), sources), "rbListOfItems");
    rbFileContainingItems =
        Named(new QRadioButton(QStringLiteral("File containing items"), sources),
              "rbFileContainingItems");
    for (QRadioButton* button : {rbItemsFromPath, rbListOfItems, rbFileContainingItems})
        sourcesLayout->addWidget(button);
    sourcesLayout->addStretch(1);
    addRow(nullptr, sources);

    lblPath = label("lblPath", QStringLiteral("Path:"));
    edtPath = edit("edtPath");
    btnPath = dots("btnPath", "Select folder");
    addRow(lblPath, edtPath, btnPath);
    chkAlsoAddSubs = Named(new QCheckBox(QStringLiteral("Also add items from subfolders"), this),
                           "chkAlsoAddSubs");
    addRow(nullptr, chkAlsoAddSubs);
    lblItemMask = label("lblItemMask", QStringLiteral("Item mask:"));
    edtItemKask = edit("edtItemKask");
    addRow(lblItemMask, edtItemKask);
    lblRegexItemMask = label("lblRegexItemMask", QStringLiteral("Regex item mask:"));
    edtRegexItemMask = edit("edtRegexItemMask");
    addRow(lblRegexItemMask, edtRegexItemMask);

    lblItems = label("lblItems", QStringLiteral("Item paths (one per line):"));
    lblItems->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    edtItems = Named(new QPlainTextEdit(this), "edtItems");
    edtItems->setLineWrapMode(QPlainTextEdit::NoWrap);
    addRow(lblItems, edtItems);

    lblFileContainingItems =
        label("lblFileContainingItems", QStringLiteral("File containing items:"));
    edtFileContainingItems = edit("edtFileContainingItems");
    btnFileContainingItems = dots("btnFileContainingItems", "Select file");
    addRow(lblFileContainingItems, edtFileContainingItems, btnFileContainingItems);

    lblItemOrder = label("lblItemOrder", QStringLiteral("Item order:"));
    auto* order = new QWidget(this);
    auto* orderLayout = new QHBoxLayout(order);
    orderLayout->setContentsMargins(0, 0, 0, 0);
    cbItemOrder = Named(new QComboBox(order), "cbItemOrder");
    cbItemOrder->setMinimumWidth(TAppGuiHelper::ScaleToScreen(220));
    chkItemOrderReverse =
        Named(new QCheckBox(QStringLiteral("Reverse"), order), "chkItemOrderReverse");
    orderLayout->addWidget(cbItemOrder);
    orderLayout->addWidget(chkItemOrderReverse);
    orderLayout->addStretch(1);
    addRow(lblItemOrder, order);

    lblBatchMode = label("lblBatchMode", QStringLiteral("Batch mode:"));
    cbBatchMode = Named(new QComboBox(this), "cbBatchMode");
    // Choices and UpdateControls read this list by index: 0 renames, 1 moves, 2 copies. A new or
    // moved entry has to be followed in both.
    cbBatchMode->addItems(
        {rs("lang.txtbatchmoderename"), rs("lang.txtbatchmodemove"), rs("lang.txtbatchmodecopy")});
    cbBatchMode->setCurrentIndex(0);
    addRow(lblBatchMode, cbBatchMode);

    lblDestinationFolder = label("lblDestinationFolder", QStringLiteral("Destination folder:"));
    edtDestinationFolder = edit("edtDestinationFolder");
    btnDestinationFolder = dots("btnDestinationFolder", "Select folder");
    addRow(lblDestinationFolder, edtDestinationFolder, btnDestinationFolder);

    lblOutputToLog = label("lblOutputToLog", QStringLiteral("Output to log file:"));
    edtOutputToLog = edit("edtOutputToLog");
    btnOutputToLog = dots("btnOutputToLog", "Select file");
    addRow(lblOutputToLog, edtOutputToLog, btnOutputToLog);

    lblCommand = label("lblCommand", QStringLiteral("Command:"));
    lblCommand->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    edtCommand = Named(new QPlainTextEdit(this), "edtCommand");
    edtCommand->setReadOnly(true);
    // In the button face colour, so it reads as a result, not a field to type in.
    QPalette palette = edtCommand->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    edtCommand->setPalette(palette);
    addRow(lblCommand, edtCommand);
    // Gives spare width to the fields alone; captions and browse buttons keep the width they need.
    grid->setColumnStretch(1, 1);

    auto* commandButtons = new QHBoxLayout;
    btnCopyCommand = Named(new QPushButton(QStringLiteral("Copy command"), this), "btnCopyCommand");
    btnSaveToBatFile =
        Named(new QPushButton(QStringLiteral("Save to .sh file..."), this), "btnSaveToBatFile");
    commandButtons->addStretch(1);
    commandButtons->addWidget(btnCopyCommand);
    commandButtons->addWidget(btnSaveToBatFile);
    layout->addLayout(commandButtons);

    auto* bottom = new QHBoxLayout;
    btnClose = Named(new QPushButton(QStringLiteral("Close"), this), "btnClose");
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // Filled before the signals are connected. Adding the first entry to an empty combo box
    // selects it, and the later reset to -1 is a second change; both would otherwise run
    // UpdateCommand halfway through construction.
    fillItemOrder();

    // textChanged also fires for setText, unlike textEdited, so a path put in by a browse button
    // updates the command without a further call.
    for (QLineEdit* e : {edtMethodListFile, edtPath, edtItemKask, edtRegexItemMask,
                         edtFileContainingItems, edtDestinationFolder, edtOutputToLog})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateCommand(); });
    connect(edtItems, &QPlainTextEdit::textChanged, this, [this] { UpdateCommand(); });
    for (QComboBox* c : {cbItemTypes, cbItemOrder, cbBatchMode})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { UpdateCommand(); });
    // The list type is spelled out because radio buttons and check boxes are different classes and
    // no common element type would be deduced. Switching from one source to another toggles two
    // buttons, so UpdateCommand runs twice; as it starts from the controls each time, the second
    // run only repeats work.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             rbItemsFromPath, rbListOfItems, rbFileContainingItems, chkAlsoAddSubs,
             chkItemOrderReverse})
        connect(b, &QAbstractButton::toggled, this, [this] { UpdateCommand(); });

    // Captured by value in the lambdas below, which run long after this local list is gone.
    const QStringList allFiles{QStringLiteral("All files (*)")};
    connect(btnMethodListFile, &QPushButton::clicked, this, [this, allFiles] {
        chooseFile(*edtMethodListFile, QStringLiteral("Open batch method"), QStringLiteral("nmwr"),
                   QStringList{QStringLiteral("Namewright files (*.nmwr)")} + allFiles, false);
    });
    connect(btnFileContainingItems, &QPushButton::clicked, this, [this, allFiles] {
        chooseFile(*edtFileContainingItems, QStringLiteral("Open file"), QString(), allFiles,
                   false);
    });
    connect(btnOutputToLog, &QPushButton::clicked, this, [this, allFiles] {
        chooseFile(*edtOutputToLog, QStringLiteral("Save file"), QStringLiteral("log"),
                   QStringList{QStringLiteral("Log files (*.log)")} + allFiles, true);
    });
    connect(btnPath, &QPushButton::clicked, this, [this] { chooseFolder(*edtPath); });
    connect(btnDestinationFolder, &QPushButton::clicked, this,
            [this] { chooseFolder(*edtDestinationFolder); });
    connect(btnCopyCommand, &QPushButton::clicked, this, [this] { copyCommand(); });
    connect(btnSaveToBatFile, &QPushButton::clicked, this, [this] { saveToScript(); });

    // The handlers react to changes only, so the opening state needs this one call to disable the
    // unused fields and show a first command.
    UpdateCommand();
}

// The button sizes are adjusted before the base class handles the event, at show time rather than
// in the constructor.
void TfrmCommandLine::showEvent(QShowEvent* event)
{
    TAppGuiHelper::AdjustButtonSizes(*this);
    QDialog::showEvent(event);
}

void TfrmCommandLine::fillItemOrder()
{
    // The sortable columns of the files mode by their caption, then every metadata key.
    static constexpr std::uint8_t kOrderColumns[] = {
        kColumnFilename,     kColumnPath,  kColumnExtension, kColumnCreatedDate,
        kColumnModifiedDate, kColumnIndex, kColumnSize};
    // The array above is only a filter: the entries appear in the order CreateAvailable delivers
    // the columns, not in the order of the array. The shortened caption is itself the value, as
    // Choices passes on the text and not an index.
    for (const TColumn& column : TColumnList::CreateAvailable(false))
        if (std::find(std::begin(kOrderColumns), std::end(kOrderColumns), column.ColumnType()) !=
            std::end(kOrderColumns))
            cbItemOrder->addItem(withoutBlanks(toQString(column.Caption()).toLower()));
    for (const std::string& key : TMetaDataDictionary::GetAllKeyNames())
        cbItemOrder->addItem(withoutBlanks(toQString(key).toLower()));
    // Undoes the selection made by the first addItem. With index -1 Choices reports an empty
    // order, so no order is asked for until the user picks one.
    cbItemOrder->setCurrentIndex(-1);
}

// Copies the controls as they stand, disabled ones included: a path typed before switching to
// "List of items" is still in choices.path. The source and the batch mode travel in the same
// structure, so the code that composes the command has what it needs to tell which fields count.
TConsoleCommandChoices TfrmCommandLine::Choices() const
{
    TConsoleCommandChoices choices;
    choices.methodListFile = fromQString(edtMethodListFile->text());
    choices.folders = cbItemTypes->currentIndex() == 1;
    // The last branch is a real state and not a fallback for errors, because no button is checked
    // when the dialog opens.
    choices.source = rbItemsFromPath->isChecked()         ? TConsoleItemSource::FromPath
                     : rbListOfItems->isChecked()         ? TConsoleItemSource::List
                     : rbFileContainingItems->isChecked() ? TConsoleItemSource::File
                                                          : TConsoleItemSource::None;
    choices.path = fromQString(edtPath->text());
    choices.subfolders = chkAlsoAddSubs->isChecked();
    choices.itemMask = fromQString(edtItemKask->text());
    choices.regexItemMask = fromQString(edtRegexItemMask->text());
    choices.items = fromQString(edtItems->toPlainText());
    choices.fileContainingItems = fromQString(edtFileContainingItems->text());
    choices.itemOrder =
        cbItemOrder->currentIndex() >= 0 ? fromQString(cbItemOrder->currentText()) : std::string();
    choices.reverse = chkItemOrderReverse->isChecked();
    // Anything but 1 or 2 means rename, which includes -1, the index of a combo box without a
    // selection.
    choices.batchMode = cbBatchMode->currentIndex() == 1   ? TConsoleBatchMode::Move
                        : cbBatchMode->currentIndex() == 2 ? TConsoleBatchMode::Copy
                                                           : TConsoleBatchMode::Rename;
    choices.destinationFolder = fromQString(edtDestinationFolder->text());
    choices.logFile = fromQString(edtOutputToLog->text());
    return choices;
}

// Disabling leaves the contents alone, so a user who switches the source back finds the earlier
// input again. With no source chosen, all three groups are off.
void TfrmCommandLine::UpdateControls()
{
    const bool fromPath = rbItemsFromPath->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{lblPath, edtPath, btnPath, chkAlsoAddSubs, lblItemMask,
                                         edtItemKask, lblRegexItemMask, edtRegexItemMask})
        w->setEnabled(fromPath);
    lblItems->setEnabled(rbListOfItems->isChecked());
    edtItems->setEnabled(rbListOfItems->isChecked());
    for (QWidget* w : std::initializer_list<QWidget*>{
             lblFileContainingItems, edtFileContainingItems, btnFileContainingItems})
        w->setEnabled(rbFileContainingItems->isChecked());
    // A destination applies to move (1) and copy (2); in rename mode the three controls are
    // greyed.
    const bool moveOrCopy = cbBatchMode->currentIndex() == 1 || cbBatchMode->currentIndex() == 2;
    for (QWidget* w : std::initializer_list<QWidget*>{lblDestinationFolder, edtDestinationFolder,
                                                      btnDestinationFolder})
        w->setEnabled(moveOrCopy);
}

// Takes one snapshot of the choices for both results, so Options and the visible command describe
// the same state. Writing to edtCommand cannot start another round, because its textChanged signal
// is not connected.
void TfrmCommandLine::UpdateCommand()
{
    UpdateControls();
    const TConsoleCommandChoices choices = Choices();
    Options = ConsoleOptions(choices);
    edtCommand->setPlainText(toQString(ConsoleCommand(ConsoleProgramPath(), choices)));
}

// One flag switches the accept mode and the file mode together: opening insists on an existing
// file, saving accepts a name that does not exist yet. The suffix is added when the typed name has
// none, so "run" with the suffix "log" comes back as "run.log".
void TfrmCommandLine::chooseFile(QLineEdit& field, const QString& title, const QString& suffix,
                                 const QStringList& filters, bool save)
{
    QFileDialog dialog(this, title);
    dialog.setObjectName(save ? QStringLiteral("dlgSaveFile") : QStringLiteral("dlgOpenFile"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(suffix);
    dialog.setNameFilters(filters);
    // Starts from the path already in the field, so reopening the chooser continues where the user
    // left off.
    dialog.selectFile(field.text());
    if (ExecDialog(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        field.setText(dialog.selectedFiles().constFirst());
}

// An empty result stands for Cancel and has to be filtered out here, or it would wipe the path in
// the field.
void TfrmCommandLine::chooseFolder(QLineEdit& field)
{
    const std::string folder = TAddDir::SelectFolder(fromQString(field.text()), this);
    if (!folder.empty())
        field.setText(toQString(folder));
}

// The clipboard gets the whole text whatever is selected; selecting it merely shows the user what
// was copied.
void TfrmCommandLine::copyCommand()
{
    edtCommand->selectAll();
    QApplication::clipboard()->setText(edtCommand->toPlainText());
}

// Runs in three steps, each depending on the one before: choose the file, write it, then make it
// executable. A failed write ends the method, so the permissions of a file already at that path
// are not touched.
void TfrmCommandLine::saveToScript()
{
    QFileDialog dialog(this, QStringLiteral("Save shell script"));
    dialog.setObjectName(QStringLiteral("dlgBatSave"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("sh"));
    dialog.setNameFilters({QStringLiteral("Shell script (*.sh)"), QStringLiteral("All files (*)")});
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString file = dialog.selectedFiles().constFirst();
    try {
        // The name goes through encodeName to get the bytes the file system expects, while the
        // content takes the ordinary text conversion. The interpreter line must come first for the
        // system to run the file as a script, and the last newline ends the command line.
        writeWholeFileReplacing(QFile::encodeName(file).toStdString(),
                                "#!/bin/sh\n" + fromQString(edtCommand->toPlainText()) + "\n");
    } catch (const std::exception& e) {
        ShowErrorMessage(this, ExceptionMessageText(e.what()));
        return;
    }
    // A script to run: whoever may read it may run it.
    QFile script(file);
    // Read after the write, so the bits are those of the file as it now lies on disk. Execute
    // rights are added where read rights exist and nothing is removed: 0644 becomes 0755, 0640
    // becomes 0750 and 0600 becomes 0700.
    QFileDevice::Permissions permissions = script.permissions();
    if (permissions.testFlag(QFileDevice::ReadOwner))
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeUser;
    if (permissions.testFlag(QFileDevice::ReadGroup))
        permissions |= QFileDevice::ExeGroup;
    if (permissions.testFlag(QFileDevice::ReadOther))
        permissions |= QFileDevice::ExeOther;
    // A failure here leaves the written script in place; the message only tells that it cannot be
    // started directly.
    if (!script.setPermissions(permissions))
        ShowErrorMessage(this, file + QStringLiteral(": cannot be made executable"));
}

} // namespace nmw
