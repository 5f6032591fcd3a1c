/*
 * Implements the folder dialog, its use as a plain folder picker, and the dialog that asks whether
 * to add files or folders. In TAddDir the path field and the tree follow each other: PathEdited
 * moves the tree through OpenFolder, a new current row writes the field through showTreePath, and
 * UpdateButtons allows OK only while both agree. The static Select methods go through runPicker,
 * which shows the same dialog with the filter options hidden. Both dialogs read Config in their
 * constructors and write it back in done, on Cancel as well as on OK.
 */
#include "ui/dialogs/add_dir.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

QString formText(const char* context, const char* text)
{
    return toQString(TLang::Translate(context, text));
}

// Paths are raw bytes in the core; the file system model speaks QString.
QString qPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

// The way back from qPath, for paths that leave the dialog for Config or the caller.
std::string corePath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

bool isFolder(const std::string& path)
{
    // Asks the file system at each call, so a folder deleted meanwhile gives false. QFileInfo
    // follows symbolic links, so a link to a folder counts as one.
    return !path.empty() && QFileInfo(qPath(path)).isDir();
}

// The selected rows by their first column, in selection order; the hidden columns of a row
// need not be selected.
QModelIndexList selectedFolders(const QTreeView& tree)
{
    // A row selection holds one index for each column of the model; keeping column 0 leaves one
    // per folder.
    QModelIndexList result;
    for (const QModelIndex& index : tree.selectionModel()->selectedIndexes())
        if (index.column() == 0)
            result << index;
    return result;
}

QString withoutAmpersands(QString caption)
{
    // Turns "Add &root folders" into "Add root folders" for use inside a message. The caption
    // comes in by value, so the caller's text stays as it is.
    return caption.remove(QLatin1Char('&'));
}

} // namespace

// --- TAddDir -------------------------------------------------------------------------------------

TAddDir::TAddDir(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAddDir"));
    setWindowTitle(formText("TAddDir", "Add Folder"));
    auto* layout = new QVBoxLayout(this);

    // A path field above the tree: a folder typed or pasted there opens the tree at it, which
    // the tree's own type-ahead (it searches only the names in sight) cannot do.
    auto* pathRow = new QHBoxLayout;
    lblPath = new QLabel(formText("TAddDir", "&Folder:"), this);
    lblPath->setObjectName(QStringLiteral("lblPath"));
    edtPath = new QLineEdit(this);
    edtPath->setObjectName(QStringLiteral("edtPath"));
    // The buddy makes the mnemonic in "&Folder:" move the focus to the field.
    lblPath->setBuddy(edtPath);
    pathRow->addWidget(lblPath);
    pathRow->addWidget(edtPath, 1);
    layout->addLayout(pathRow);

    folderModel = new QFileSystemModel(this);
    // Folders only; dot-folders stay hidden as the desktop's own pickers hide them.
    folderModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // Keeps the view from renaming or moving folders on disk through the model.
    folderModel->setReadOnly(true);
    // QFileSystemModel fetches nothing until a root path is set.
    folderModel->setRootPath(QStringLiteral("/"));
    treeFolders = new QTreeView(this);
    treeFolders->setObjectName(QStringLiteral("treeFolders"));
    treeFolders->setModel(folderModel);
    // Hides size, type and date, leaving only the name. GetSelectedFolders is not affected, since
    // it looks at column 0 alone.
    for (int column = 1; column < folderModel->columnCount(); ++column)
        treeFolders->hideColumn(column);
    treeFolders->header()->hide();
    treeFolders->setSortingEnabled(true);
    treeFolders->sortByColumn(0, Qt::AscendingOrder);
    treeFolders->setSelectionMode(QAbstractItemView::SingleSelection);
    treeFolders->setMinimumHeight(TAppGuiHelper::ScaleToScreen(260));
    // Three objects are watched because events arrive in different places: keys at the tree,
    // clicks, wheel and resizing at its viewport, and dragging at the scroll bar.
    treeFolders->installEventFilter(this);
    treeFolders->viewport()->installEventFilter(this);
    treeFolders->verticalScrollBar()->installEventFilter(this);
    layout->addWidget(treeFolders, 1);

    auto* options = new QGridLayout;
    chkIncludeSubFolders = new QCheckBox(formText("TAddDir", "Include &subfolders"), this);
    chkIncludeSubFolders->setObjectName(QStringLiteral("chkIncludeSubFolders"));
    options->addWidget(chkIncludeSubFolders, 0, 0, 1, 2);
    lblMask = new QLabel(formText("TAddDir", "&Mask:"), this);
    lblMask->setObjectName(QStringLiteral("lblMask"));
    edtMask = new QLineEdit(this);
    edtMask->setObjectName(QStringLiteral("edtMask"));
    lblMask->setBuddy(edtMask);
    options->addWidget(lblMask, 1, 0);
    options->addWidget(edtMask, 1, 1);
    lblRegExMatch = new QLabel(formText("TAddDir", "Regular expression match:"), this);
    lblRegExMatch->setObjectName(QStringLiteral("lblRegExMatch"));
    edtRegExMatch = new QLineEdit(this);
    edtRegExMatch->setObjectName(QStringLiteral("edtRegExMatch"));
    lblRegExMatch->setBuddy(edtRegExMatch);
    options->addWidget(lblRegExMatch, 2, 0);
    options->addWidget(edtRegExMatch, 2, 1);
    chkNotMatching = new QCheckBox(formText("TAddDir", "Not matching"), this);
    chkNotMatching->setObjectName(QStringLiteral("chkNotMatching"));
    options->addWidget(chkNotMatching, 3, 1);
    options->setColumnStretch(1, 1);
    layout->addLayout(options);

    btnNewFolder = new QPushButton(formText("TAddDir", "New folder..."), this);
    btnNewFolder->setObjectName(QStringLiteral("btnNewFolder"));
    // Buttons in a QDialog are auto-default by default, so Return could press this one instead of
    // OK. It stays hidden here; the picker shows it.
    btnNewFolder->setAutoDefault(false);
    btnNewFolder->hide();
    auto* newRow = new QHBoxLayout;
    newRow->addWidget(btnNewFolder);
    newRow->addStretch(1);
    layout->addLayout(newRow);
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);

    TAppGuiHelper::RestoreFormPlacement(*this);
    const TConfig& c = Config();
    chkIncludeSubFolders->setChecked(c.adddirSubfolders);
    edtMask->setText(toQString(c.adddirMask));
    edtRegExMatch->setText(toQString(c.adddirRegex));
    chkNotMatching->setChecked(c.adddirNotmatching);
    // The textChanged connection is made further down, so the starting state is set by hand.
    chkNotMatching->setEnabled(!edtRegExMatch->text().isEmpty());
    // The model lists each folder in the background: rows that arrive above the folder, and the
    // sorting after them, move it out of sight until the person takes over.
    connect(folderModel, &QAbstractItemModel::rowsInserted, this, [this] { keepFolderInView(); });
    connect(folderModel, &QAbstractItemModel::layoutChanged, this, [this] { keepFolderInView(); });
    connect(folderModel, &QFileSystemModel::directoryLoaded, this,
            [this] { keepFolderInView(); });
    // Without a remembered folder the tree opens at the home folder, as the desktop's own
    // folder views do, never at the top of the file system.
    OpenFolder(isFolder(c.adddirPath) ? c.adddirPath : corePath(QDir::homePath()));
    // The currentChanged handler is not connected yet, so the field has to be filled explicitly
    // after OpenFolder.
    showTreePath();
    treeFolders->setFocus();

    connect(edtRegExMatch, &QLineEdit::textChanged, this,
            [this](const QString& text) { chkNotMatching->setEnabled(!text.isEmpty()); });
    // textEdited reports the user's changes only, not setText. Otherwise showTreePath would start
    // PathEdited and the two sides would drive each other.
    connect(edtPath, &QLineEdit::textEdited, this, [this] { PathEdited(); });
    connect(treeFolders->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
    connect(treeFolders->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        // While PathEdited moves the tree, the field is left alone; rewriting it would replace the
        // text and move the cursor under the user's typing.
        if (!followingPath_)
            showTreePath();
        UpdateButtons();
    });
    connect(btnNewFolder, &QPushButton::clicked, this, [this] { btnNewFolderClick(); });
    // Sets the first button state, as the changes made above happened before the handlers were
    // connected.
    UpdateButtons();
}

void TAddDir::OpenFolder(const std::string& path)
{
    // A path the model does not know gives an invalid index, and the current folder, the selection
    // and keepInView_ all stay as they were.
    const QModelIndex index = folderModel->index(qPath(path));
    if (!index.isValid())
        return;
    treeFolders->setCurrentIndex(index);
    // ClearAndSelect leaves this folder as the only selected one, also when SetMultiSelect has
    // allowed several.
    treeFolders->selectionModel()->select(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    treeFolders->expand(index);
    // Has to be set before the call below, which does nothing otherwise. It stays set, so rows the
    // model delivers later scroll the folder back to the middle until a key, click or wheel turn
    // clears it in eventFilter.
    keepInView_ = true;
    keepFolderInView();
}

void TAddDir::keepFolderInView()
{
    const QModelIndex index = treeFolders->currentIndex();
    // Runs on each model signal, so the flag matters: once the user has scrolled, new rows must
    // not pull the view back. The current index follows its folder when rows are inserted or
    // sorted, so no path has to be looked up again.
    if (keepInView_ && index.isValid())
        treeFolders->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TAddDir::showTreePath()
{
    // setText also resets the field's modified mark, which UpdateButtons reads to tell a typed
    // path from one shown by the tree.
    edtPath->setText(toQString(TreePath()));
}

std::string TAddDir::typedFolder() const
{
    // A pasted path often brings a line break or spaces along; a folder whose name really
    // ends in a space is still found as typed.
    for (const QString& text : {edtPath->text(), edtPath->text().trimmed()}) {
        // Relative text is skipped, so "music" finds nothing. With " /tmp" the first pass stops
        // here and the trimmed second pass finds the folder.
        if (!QDir::isAbsolutePath(text))
            continue;
        // cleanPath drops doubled and trailing slashes: "/tmp//a/" becomes "/tmp/a", the form that
        // can be compared with TreePath.
        const std::string path = corePath(QDir::cleanPath(text));
        if (isFolder(path))
            return path;
    }
    // Empty means that neither reading names an existing folder.
    return {};
}

void TAddDir::PathEdited()
{
    const std::string path = typedFolder();
    // Text that still names the current folder, for example after adding a final slash, does not
    // reopen it.
    if (!path.empty() && path != TreePath()) {
        // Covers the OpenFolder call, during which the currentChanged handler must leave the field
        // alone. Typing "/home/ann" opens "/home" on the way; at "/home/a", if no such folder
        // exists, the tree stays there and OK is disabled.
        const TFlagScope following(followingPath_);
        OpenFolder(path);
    }
    // Needed even when the tree did not move, because an unfinished path causes no selection
    // signal that would update the buttons.
    UpdateButtons();
}

std::string TAddDir::TreePath() const
{
    // Uses the current row, not the selection: with several folders selected this is the one that
    // has the focus.
    const QModelIndex index = treeFolders->currentIndex();
    return index.isValid() ? corePath(folderModel->filePath(index)) : std::string();
}

void TAddDir::UpdateButtons()
{
    // A typed path that names no folder holds OK back, so Return never adds the folder the
    // tree happened to show instead.
    const bool typedElsewhere = edtPath->isModified() && typedFolder() != TreePath();
    // With more than one row selected the folders are not checked here; GetSelectedFolders drops
    // those that no longer exist. A single folder must exist at this moment.
    const bool enabled = !typedElsewhere &&
                         (selectedFolders(*treeFolders).size() > 1 || isFolder(TreePath()));
    btnOK->setEnabled(enabled);
    // A new folder is created inside the tree's current folder, so it needs the same agreement
    // between field and tree.
    btnNewFolder->setEnabled(enabled);
}

void TAddDir::SetMultiSelect(bool on)
{
    // Extended selection lets Ctrl and Shift pick several folders, which GetSelectedFolders
    // returns; TreePath still gives just one.
    treeFolders->setSelectionMode(on ? QAbstractItemView::ExtendedSelection
                                     : QAbstractItemView::SingleSelection);
}

void TAddDir::SetRegexOptionsVisible(bool visible)
{
    for (QWidget* w : std::initializer_list<QWidget*>{lblRegExMatch, edtRegExMatch, chkNotMatching})
        w->setVisible(visible);
}

void TAddDir::SetMaskOptionsVisible(bool visible)
{
    lblMask->setVisible(visible);
    edtMask->setVisible(visible);
}

void TAddDir::GetSelectedFolders(std::vector<std::string>& list) const
{
    // Adds to the caller's list and keeps what is already in it. Folders that have vanished since
    // they were listed are left out.
    for (const QModelIndex& index : selectedFolders(*treeFolders)) {
        const std::string path = corePath(folderModel->filePath(index));
        if (!isFolder(path))
            continue;
        // The list compares without regard to letter case, as the item list does.
        const QString folded = qPath(path).toCaseFolded();
        // The search covers entries added in earlier rounds too. If the list holds "/Data", a
        // selected "/data" is not added.
        bool present = false;
        for (const std::string& entry : list)
            present = present || qPath(entry).toCaseFolded() == folded;
        if (!present)
            list.push_back(path);
    }
}

void TAddDir::btnNewFolderClick()
{
    // The folder may have been removed since the button was enabled, so it is checked again before
    // asking for a name.
    const std::string base = TreePath();
    if (!isFolder(base))
        return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("InputNewFolder"));
    input.setWindowTitle(formText("TAddDir", "New folder"));
    QString location = qPath(base);
    // Only the top folder "/" already ends in a slash; "/home" is shown as "/home/".
    if (!location.endsWith(QLatin1Char('/')))
        location += QLatin1Char('/');
    input.setLabelText(formText("TAddDir", "Folder location") + QStringLiteral(": ") + location);
    input.setTextValue(QString());
    // Cancel and an empty name both leave the disk and the tree unchanged.
    if (ExecDialog(input) != QDialog::Accepted || input.textValue().isEmpty())
        return;
    const QString folder = QDir(qPath(base)).filePath(input.textValue());
    // mkpath creates missing levels as well, so "a/b" makes both folders. It also succeeds for a
    // folder that already exists, which is then simply opened.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir()) {
        ShowErrorMessage(this, formText("TAddDir", "Could not create folder"));
        return;
    }
    // Makes the new folder current and selected; the currentChanged handler then updates the path
    // field and the buttons.
    OpenFolder(corePath(QDir::cleanPath(folder)));
}

void TAddDir::keyPressEvent(QKeyEvent* event)
{
    // Only F1 without modifiers opens the guide. Other keys go to QDialog, which handles Return
    // and Escape.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        TAppGuiHelper::OpenUserGuide("addfolder");
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TAddDir::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == treeFolders && type == QEvent::KeyPress) {
        // A key press in the tree means the user has taken over, so folders still loading must no
        // longer scroll the view.
        keepInView_ = false;
        // A path typed or pasted while the tree has the focus goes to the path field: "/" can
        // start no folder name, so it always starts a path.
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->text().startsWith(QLatin1Char('/')) || key->matches(QKeySequence::Paste)) {
            // Selecting the whole text first lets the forwarded key replace the shown path: "/"
            // leaves just "/", and a paste leaves only the pasted text. The field then reports the
            // edit, which leads to PathEdited.
            edtPath->setFocus(Qt::ShortcutFocusReason);
            edtPath->selectAll();
            QCoreApplication::sendEvent(edtPath, event);
            // True ends the event here; the tree would otherwise handle the same key a second
            // time.
            return true;
        }
    } else if (type == QEvent::MouseButtonPress || type == QEvent::Wheel) {
        // Any of the three watched objects can report this. The event is only noted and still
        // reaches its target.
        keepInView_ = false;
    } else if (watched == treeFolders->viewport() && type == QEvent::Resize) {
        // Resizing, such as the first layout when the dialog is shown, can move the folder away
        // from the middle. keepFolderInView does nothing once the user has scrolled.
        keepFolderInView();
    }
    // The base class decides whether the event goes on to the tree.
    return QDialog::eventFilter(watched, event);
}

void TAddDir::done(int result)
{
    // QDialog ends both accept and reject in done, so placement and options are stored after
    // Cancel too.
    TAppGuiHelper::SaveFormPlacement(*this);
    TConfig& c = Config();
    c.adddirSubfolders = chkIncludeSubFolders->isChecked();
    // In the picker the hidden mask, expression and subfolder controls still hold the values
    // loaded from Config, so storing them changes nothing there. The folder path is replaced in
    // either use.
    c.adddirPath = TreePath();
    c.adddirMask = fromQString(edtMask->text());
    c.adddirRegex = fromQString(edtRegExMatch->text());
    c.adddirNotmatching = chkNotMatching->isChecked();
    Config().Save();
    // Tells runPicker that the settings are already stored.
    Closed = true;
    QDialog::done(result);
}

TAddDir* TAddDir::CreateFolderPicker(QWidget* owner)
{
    // The caller has to delete the picker. If it does so before owner is destroyed, Qt takes the
    // picker off its parent's list and it is not deleted twice.
    auto* picker = new TAddDir(owner);
    picker->setWindowTitle(formText("TAddDir", "Select folder"));
    picker->btnNewFolder->show();
    // The controls are hidden, not cleared, because done reads them back into Config.
    picker->SetMaskOptionsVisible(false);
    picker->SetRegexOptionsVisible(false);
    picker->chkIncludeSubFolders->hide();
    return picker;
}

std::string TAddDir::runPicker(const std::string& initialFolder, QWidget* owner, bool newFolder)
{
    std::unique_ptr<TAddDir> picker(CreateFolderPicker(owner));
    picker->btnNewFolder->setVisible(newFolder);
    // If the given folder does not exist, the one opened by the constructor stays: the remembered
    // folder or, failing that, the home folder.
    if (isFolder(initialFolder))
        picker->OpenFolder(initialFolder);
    // Blocks until there is an answer; the picker object lives on to the end of this method, so
    // its tree can still be read.
    const int result = ExecDialog(*picker);
    const bool ok = result == QDialog::Accepted;
    // Tests answer through the seam without closing the window; it is closed here then, so the
    // settings are stored on every answer.
    if (!picker->Closed)
        picker->done(result);
    // An empty string tells the caller that the user cancelled.
    return ok ? picker->TreePath() : std::string();
}

std::string TAddDir::SelectFolder(const std::string& initialFolder, QWidget* owner)
{
    return runPicker(initialFolder, owner, true);
}

std::string TAddDir::SelectExistingFolder(const std::string& initialFolder, QWidget* owner)
{
    // Without the New folder button the user can choose only among folders already there.
    return runPicker(initialFolder, owner, false);
}

std::string TAddDir::SelectFolderOnly(const std::string& initialFolder, QWidget* owner)
{
    return runPicker(initialFolder, owner, true);
}

// --- TfrmAddFolderChoice -------------------------------------------------------------------------

TfrmAddFolderChoice::TfrmAddFolderChoice(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TfrmAddFolderChoice"));
    const char* const context = "TfrmAddFolderChoice";
    setWindowTitle(formText(context, "Add folder"));
    auto* layout = new QVBoxLayout(this);
    const int indent = TAppGuiHelper::ScaleToScreen(20);

    // The two radio buttons exclude each other because both have the dialog as parent, although
    // they stand in different layouts.
    rbAddFiles = new QRadioButton(formText(context, "Add the &files in the folders"), this);
    rbAddFiles->setObjectName(QStringLiteral("rbAddFiles"));
    layout->addWidget(rbAddFiles);
    auto* files = new QGridLayout;
    files->setContentsMargins(indent, 0, 0, 0);
    chkIncludeSubfolders = new QCheckBox(formText(context, "&Include subfolders"), this);
    chkIncludeSubfolders->setObjectName(QStringLiteral("chkIncludeSubfolders"));
    files->addWidget(chkIncludeSubfolders, 0, 0, 1, 2);
    lblMask = new QLabel(formText(context, "Filename &mask:"), this);
    lblMask->setObjectName(QStringLiteral("lblMask"));
    edtMask = new QLineEdit(this);
    edtMask->setObjectName(QStringLiteral("edtMask"));
    lblMask->setBuddy(edtMask);
    files->addWidget(lblMask, 1, 0);
    files->addWidget(edtMask, 1, 1);
    lblRegEx = new QLabel(formText(context, "Regular expression match:"), this);
    lblRegEx->setObjectName(QStringLiteral("lblRegEx"));
    edtRegEx = new QLineEdit(this);
    edtRegEx->setObjectName(QStringLiteral("edtRegEx"));
    lblRegEx->setBuddy(edtRegEx);
    files->addWidget(lblRegEx, 2, 0);
    files->addWidget(edtRegEx, 2, 1);
    chkNotMatching = new QCheckBox(formText(context, "Not matching"), this);
    chkNotMatching->setObjectName(QStringLiteral("chkNotMatching"));
    files->addWidget(chkNotMatching, 3, 1);
    files->setColumnStretch(1, 1);
    layout->addLayout(files);

    rbAddFolders = new QRadioButton(formText(context, "Add the f&olders"), this);
    rbAddFolders->setObjectName(QStringLiteral("rbAddFolders"));
    layout->addWidget(rbAddFolders);
    auto* folders = new QVBoxLayout;
    folders->setContentsMargins(indent, 0, 0, 0);
    chkAddRootFolders = new QCheckBox(formText(context, "Add &root folders"), this);
    chkAddRootFolders->setObjectName(QStringLiteral("chkAddRootFolders"));
    chkAddSubfolders = new QCheckBox(formText(context, "Add &subfolders"), this);
    chkAddSubfolders->setObjectName(QStringLiteral("chkAddSubfolders"));
    folders->addWidget(chkAddRootFolders);
    folders->addWidget(chkAddSubfolders);
    layout->addLayout(folders);
    layout->addStretch(1);
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);
    // OK is refused while the folders choice has neither of its options.
    disconnect(btnOK, nullptr, this, nullptr);
    // With the earlier links from btnOK to this dialog removed, a click reaches accept only
    // through the check in btnOKClick. The links of btnCancel are untouched.
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });

    TAppGuiHelper::RestoreFormPlacement(*this);
    // Any stored value other than "folders", including an empty one, selects the files choice.
    const TConfig& c = Config();
    (c.addfolderchoiceFiles == "folders" ? rbAddFolders : rbAddFiles)->setChecked(true);
    chkIncludeSubfolders->setChecked(c.addfolderchoiceSubfolders);
    edtMask->setText(toQString(c.addfolderchoiceMask));
    edtRegEx->setText(toQString(c.addfolderchoiceRegex));
    chkNotMatching->setChecked(c.addfolderchoiceNotmatching);
    chkAddRootFolders->setChecked(c.addfolderchoiceAddrootfolders);
    chkAddSubfolders->setChecked(c.addfolderchoiceAddsubfolders);
    // If both options were stored as off, root folders are switched on, so the folders choice does
    // not start in a state that btnOKClick refuses.
    if (!chkAddRootFolders->isChecked() && !chkAddSubfolders->isChecked())
        chkAddRootFolders->setChecked(true);

    // Switching the choice toggles both radio buttons, so the handler runs twice; it only derives
    // enabled states from the controls, and a repeated run gives the same result.
    connect(rbAddFiles, &QRadioButton::toggled, this, [this] { AddRadioOptionClick(); });
    connect(rbAddFolders, &QRadioButton::toggled, this, [this] { AddRadioOptionClick(); });
    connect(edtRegEx, &QLineEdit::textChanged, this, [this] { AddRadioOptionClick(); });
    // The stored values were set before the signals were connected, so the enabled states are
    // worked out once here.
    AddRadioOptionClick();
}

void TfrmAddFolderChoice::AddRadioOptionClick()
{
    // Options of the choice not taken are only disabled. They keep their values, return when the
    // user switches back, and are stored by done as well.
    const bool files = rbAddFiles->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{chkIncludeSubfolders, lblMask, edtMask,
                                                      lblRegEx, edtRegEx})
        w->setEnabled(files);
    // Inverting the match has a meaning only with an expression to match, so this box needs both
    // the files choice and a text.
    chkNotMatching->setEnabled(files && !edtRegEx->text().isEmpty());
    const bool folders = rbAddFolders->isChecked();
    chkAddRootFolders->setEnabled(folders);
    chkAddSubfolders->setEnabled(folders);
}

void TfrmAddFolderChoice::btnOKClick()
{
    // The two options matter only for the folders choice; with files chosen both may be off.
    if (rbAddFolders->isChecked() && !chkAddRootFolders->isChecked() &&
        !chkAddSubfolders->isChecked()) {
        ShowErrorMessage(this, FormatResource("lang.msg_error_mustenablebeforeaddfolders",
                                              {withoutAmpersands(chkAddRootFolders->text()),
                                               withoutAmpersands(chkAddSubfolders->text())}));
        // Leaves the dialog open with its entries, so the user can tick an option and try again.
        return;
    }
    accept();
}

void TfrmAddFolderChoice::done(int result)
{
    // Runs for Cancel too, so the next dialog starts with the options as they were left here, even
    // if nothing was added.
    TAppGuiHelper::SaveFormPlacement(*this);
    TConfig& c = Config();
    c.addfolderchoiceFiles = rbAddFolders->isChecked() ? "folders" : "files";
    c.addfolderchoiceSubfolders = chkIncludeSubfolders->isChecked();
    c.addfolderchoiceMask = fromQString(edtMask->text());
    c.addfolderchoiceRegex = fromQString(edtRegEx->text());
    c.addfolderchoiceNotmatching = chkNotMatching->isChecked();
    c.addfolderchoiceAddrootfolders = chkAddRootFolders->isChecked();
    c.addfolderchoiceAddsubfolders = chkAddSubfolders->isChecked();
    Config().Save();
    Closed = true;
    QDialog::done(result);
}

} // namespace nmw
