// The main window's way in for items: the command line and the paths other processes hand over,
// the add buttons, drag and drop, and the adding loop itself with its analysis and progress.

#include "ui/main/main_window.h"

#include <algorithm>
#include <filesystem>
#include <unordered_set>

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include "app/config.h"
#include "app/file_listing.h"
#include "app/path_parts.h"
#include "app/platform/file_store.h"
#include "app/platform/path_safety.h"
#include "app/platform/qt_text.h"
#include "app/platform/unicode_case.h"
#include "app/resource_strings.h"
#include "app/text_utils.h"
#include "app/tolerant_sort.h"
#include "items/csv_import.h"
#include "items/item_analysis.h"
#include "ui/dialogs/add_dir.h"
#include "ui/dialogs/progress.h"
#include "ui/gui_helper.h"
#include "ui/main/hand_over.h"
#include "ui/main/items_list_helper.h"

namespace nmw {

namespace {

// Caps the rows the grid shows for the length of a scope, also when it ends by an exception.
class TRowLimitScope
{
public:
    TRowLimitScope(TItemGridModel& model, int limit) : model_(&model) { model.setRowLimit(limit); }
    ~TRowLimitScope() { end(); }
    TRowLimitScope(const TRowLimitScope&) = delete;
    TRowLimitScope& operator=(const TRowLimitScope&) = delete;
    void end()
    {
        if (model_ != nullptr)
            model_->setRowLimit(-1);
        model_ = nullptr;
    }

private:
    TItemGridModel* model_;
};

QString rs(const char* name)
{
    return toQString(ResourceString(name));
}

// An absolute, lexically clean path; "\" stays a name character here. The form is the one
// every importer compares paths in (app/platform/path_safety.h), so an item is found by it.
std::string absolutePath(const std::string& path, const std::string& base)
{
    std::filesystem::path p(path);
    if (p.is_relative())
        p = std::filesystem::path(base) / p;
    return nmw::absolutePath(p.string());
}

// An existing file goes to files, an existing folder to folders; anything else is dropped.
void addByKind(const std::string& path, std::vector<std::string>& files,
               std::vector<std::string>& folders)
{
    if (fileExists(path))
        files.push_back(path);
    else if (folderExists(path))
        folders.push_back(path);
}

std::string currentDirectory()
{
    std::error_code ec;
    return std::filesystem::current_path(ec).string();
}

void naturalSort(std::vector<std::string>& list)
{
    // The natural order can cycle across case; this sort stays in bounds and keeps equal paths
    // in the order they were given.
    stableSortTolerant(
        list, [](const std::string& a, const std::string& b) { return NaturalCompare(a, b) < 0; });
}

} // namespace

QString NotFoundList(const std::vector<std::string>& paths)
{
    constexpr std::size_t kShown = 20;
    QStringList lines;
    for (std::size_t i = 0; i < paths.size() && i < kShown; ++i)
        lines << toQString(paths[i]);
    if (paths.size() > kShown)
        lines << QStringLiteral("...");
    return lines.join(QLatin1Char('\n'));
}

// --- the command line and handed-over paths ---------------------------------------------------

bool IsMethodListFileName(std::string_view name)
{
    return asciiLower(name).ends_with(".nmwr");
}

TCommandLine SplitCommandLine(const std::vector<std::string>& args, const std::string& currentDir)
{
    TCommandLine result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (i == 0 && IsMethodListFileName(arg)) {
            result.methodListFile = absolutePath(arg, currentDir);
            continue;
        }
        if (!arg.empty())
            addByKind(absolutePath(arg, currentDir), result.files, result.folders);
    }
    return result;
}

void SplitReceivedPaths(const std::vector<std::string>& paths, std::vector<std::string>& files,
                        std::vector<std::string>& folders)
{
    const std::string base = currentDirectory();
    for (const std::string& piece : paths)
        addByKind(absolutePath(piece, base), files, folders);
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
}

bool TNmwrMain::ListenForHandOver(const QString& name)
{
    return handOver().Listen(name);
}

void TNmwrMain::AdoptHandOver(THandOverServer* server)
{
    if (server == nullptr)
        return;
    delete handOver_;
    handOver_ = server;
    server->setParent(this);
    connect(server, &THandOverServer::pathsReceived, this,
            [this](const std::vector<std::string>& paths) { receivePaths(paths); });
    server->SetHolding(busyDepth_ > 0);
}

THandOverServer& TNmwrMain::handOver()
{
    if (handOver_ == nullptr) {
        handOver_ = new THandOverServer(this);
        connect(handOver_, &THandOverServer::pathsReceived, this,
                [this](const std::vector<std::string>& paths) { receivePaths(paths); });
        handOver_->SetHolding(busyDepth_ > 0);
    }
    return *handOver_;
}

TNmwrMain::TBusyScope::TBusyScope(TNmwrMain& window) : window_(&window)
{
    window.setBusy(true);
}

TNmwrMain::TBusyScope::TBusyScope(TNmwrMain& window, bool& flag) : window_(&window), flag_(&flag)
{
    flag = true;
    window.setBusy(true);
}

void TNmwrMain::TBusyScope::end()
{
    if (window_ == nullptr)
        return;
    if (flag_ != nullptr)
        *flag_ = false;
    window_->setBusy(false);
    window_ = nullptr;
}

void TNmwrMain::setBusy(bool busy)
{
    busyDepth_ += busy ? 1 : -1;
    // The server signals what it held one event-loop turn after the last scope ends, unless
    // another has begun by then (the preview after a batch).
    if (handOver_ != nullptr)
        handOver_->SetHolding(busyDepth_ > 0);
}

TProgressAdd& TNmwrMain::ProgressAdd()
{
    if (progressAdd_ == nullptr) {
        progressAdd_ = new TProgressAdd(this);
        progressAdd_->CancelRequested = &CancelRequested;
    }
    return *progressAdd_;
}

void TNmwrMain::CloseProgressAdd()
{
    if (progressAdd_ != nullptr && progressAdd_->isVisible())
        progressAdd_->Finish();
}

// --- adding items -----------------------------------------------------------------------------

void TNmwrMain::AddPaths(const std::vector<std::string>& files,
                         const std::vector<std::string>& folders)
{
    if (!files.empty()) {
        SetFileMode(true);
        AddItems(files);
    }
    if (folders.empty())
        return;
    TfrmAddFolderChoice choice(this);
    const int result = ExecDialog(choice);
    if (!choice.Closed)
        choice.done(result);
    if (result != QDialog::Accepted)
        return;
    if (choice.rbAddFiles->isChecked()) {
        SetFileMode(true);
        AddFolderContents(folders, choice.chkIncludeSubfolders->isChecked(),
                          fromQString(choice.edtMask->text()), fromQString(choice.edtRegEx->text()),
                          choice.chkNotMatching->isChecked());
    } else {
        SetFileMode(false);
        AddFoldersAsItems(folders, choice.chkAddRootFolders->isChecked(),
                          choice.chkAddSubfolders->isChecked());
    }
}

void TNmwrMain::AddItems(const std::vector<std::string>& paths, int flags)
{
    const TBusyScope adding(*this, AddingItems);
    const bool silent = (flags & kAddSilent) != 0;
    SetLastResultVisible(false);
    pnlHelpGettingStarted->hide();
    CancelRequested = false;
    int duplicates = 0;
    const bool files = CurrentList == &FilesList;
    const std::size_t limit = static_cast<std::size_t>(Config().GetListLimit());
    if (CurrentList->Count() + paths.size() > limit) {
        if (!silent)
            ShowErrorMessage(this, FormatResource("lang.msg_error_cannotaddsomanyfiles",
                                                  {QString::number(limit)}));
        return;
    }
    const bool showProgress = paths.size() > kAddProgressThreshold;
    if (showProgress)
        ProgressAdd().Begin(rs("lang.txtaddingfiles"), static_cast<int>(paths.size()));
    const std::size_t oldCount = CurrentList->Count();
    // The grid must not read the new items while they are analysed on other threads.
    TRowLimitScope rowLimit(*GridModel, static_cast<int>(oldCount));
    const std::string base = currentDirectory();
    // Paths that are gone (the old names after an undo, a list saved long ago) would preview as
    // OK and only fail in the run: they are reported instead of added.
    std::vector<std::string> notFound;
    CurrentList->Reserve(oldCount + paths.size());
    // A NUL would cut the path short where the system reads it, so another file would be renamed;
    // a path read from a file may hold no control character at all.
    std::vector<std::string> refused;
    const bool fromFile = (flags & kAddFromFile) != 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const std::string full = path.empty() ? path : absolutePath(path, base);
        if (path.find('\0') != std::string::npos || (fromFile && !IsImportablePath(path))) {
            refused.push_back(ShownImportPath(path));
        } else if (!full.empty() && !(files ? fileExists(full) : folderExists(full))) {
            notFound.push_back(full);
        } else if (!full.empty() && !IsShortcutFile(full)) {
            auto item = std::make_unique<TRenInfo>(full, files);
            try {
                CurrentList->Add(std::move(item));
            } catch (const EAlreadyInListException& e) {
                ++duplicates;
                e.Item->AnalyzeFile();
            }
        }
        if (CancelRequested)
            break;
        if (showProgress && i % kProgressStep == 0) {
            ProgressAdd().SetPosition(static_cast<int>(i));
            QCoreApplication::processEvents();
        }
    }
    if (showProgress)
        CloseProgressAdd();
    if (!CancelRequested) {
        AnalyzeItems(static_cast<int>(oldCount), static_cast<int>(CurrentList->Count()) - 1);
    } else {
        while (CurrentList->Count() > oldCount)
            CurrentList->Delete(CurrentList->Count() - 1);
    }
    rowLimit.end();
    ItemsHelper->Refresh();
    if (!silent && !notFound.empty())
        ShowErrorMessage(this, FormatResource("lang.msg_error_notfounditems",
                                              {QString::number(notFound.size()),
                                               NotFoundList(notFound)}));
    if (!silent && !refused.empty())
        ShowErrorMessage(this, FormatResource("lang.msg_error_refuseditems",
                                              {QString::number(refused.size()),
                                               NotFoundList(refused)}));
    if (!silent && duplicates > 0)
        ShowInfoMessage(this, FormatResource("lang.msg_info_itemsalreadyinlist",
                                             {QString::number(duplicates)}));
}

void TNmwrMain::AnalyzeItems(int first, int last)
{
    CancelRequested = false;
    const int count = static_cast<int>(CurrentList->Count());
    if (first < 0 || first > last || last >= count)
        return;
    const bool showProgress = last - first > kAnalyzeProgressThreshold;
    if (showProgress)
        ProgressAdd().Begin(rs("lang.txtanalyzingfiles"), last - first + 1);
    std::vector<TRenInfo*> items;
    items.reserve(static_cast<std::size_t>(last - first + 1));
    for (int i = first; i <= last; ++i)
        items.push_back(&CurrentList->GetItem(static_cast<std::size_t>(i)));
    // The grid shows none of the new rows until they are analysed (AddItems limits it), and the
    // progress window is modal, so the events run here leave the items being analysed alone.
    nmw::AnalyzeItems(items, TAnalyzeSettings::fromConfig(), [this, showProgress](std::size_t done) {
        if (showProgress) {
            ProgressAdd().SetPosition(static_cast<int>(done));
            QCoreApplication::processEvents();
        }
        return !CancelRequested;
    });
    if (showProgress)
        CloseProgressAdd();
    RefreshItems(false, true, first, last);
}

void TNmwrMain::AddFolderContents(const std::vector<std::string>& folders, bool subfolders,
                                  const std::string& mask, const std::string& regex,
                                  bool notMatching)
{
    std::vector<std::string> masks;
    std::string pieces = mask.empty() ? std::string("*.*") : mask;
    if (pieces.back() != ';')
        pieces += ';';
    std::size_t start = 0;
    for (std::size_t pos; (pos = pieces.find(';', start)) != std::string::npos; start = pos + 1)
        masks.push_back(pieces.substr(start, pos - start));
    std::vector<std::string> found;
    for (const std::string& folder : folders)
        FindFiles(folder, subfolders, found, masks, regex, notMatching);
    if (!found.empty())
        AddItems(found);
}

void TNmwrMain::AddFoldersAsItems(const std::vector<std::string>& folders, bool addRoot,
                                  bool addSub)
{
    std::vector<std::string> list;
    for (const std::string& folder : folders) {
        if (addSub) {
            std::vector<std::string> subs;
            ListSubfolders(folder, subs, true);
            std::sort(subs.begin(), subs.end());
            subs.erase(std::unique(subs.begin(), subs.end()), subs.end());
            list.insert(list.end(), subs.begin(), subs.end());
        }
        if (addRoot)
            list.push_back(folder);
    }
    AddItems(list);
}

void TNmwrMain::RemoveItems(const std::vector<std::string>& paths)
{
    if (CurrentList->Count() == 0 || paths.empty())
        return;
    const std::unordered_set<std::string> remove(paths.begin(), paths.end());
    CurrentList->DeleteIf([&](const TRenInfo& item) { return remove.contains(item.Filename); });
    ClearItemCounts();
    ItemsHelper->Refresh();
}

void TNmwrMain::addFilesClicked()
{
    if (FileMode) {
        const QStringList chosen =
            QFileDialog::getOpenFileNames(this, rs("lang.txtaddfiles"), QString(),
                                          rs("lang.txtallfiles") + QStringLiteral(" (*)"));
        std::vector<std::string> files;
        for (const QString& file : chosen)
            files.push_back(QFile::encodeName(file).toStdString());
        naturalSort(files);
        if (!files.empty())
            AddItems(files);
    } else {
        std::vector<std::string> folders;
        const int result = showFolderPicker(folders, [](TAddDir& picker) {
            picker.SetMaskOptionsVisible(false);
            picker.SetRegexOptionsVisible(false);
            picker.chkIncludeSubFolders->hide();
        });
        if (result != QDialog::Accepted)
            return;
        if (folders.empty())
            ShowErrorMessage(this, rs("lang.msg_error_invalidfolder"));
        else
            AddItems(folders);
    }
}

void TNmwrMain::addFoldersClicked()
{
    bool subfolders = false;
    std::string mask;
    std::string regex;
    bool notMatching = false;
    std::vector<std::string> folders;
    const int result = showFolderPicker(folders, [&](TAddDir& picker) {
        picker.btnNewFolder->setVisible(FileMode);
        picker.SetMaskOptionsVisible(FileMode);
        picker.SetRegexOptionsVisible(FileMode);
    }, [&](TAddDir& picker) {
        subfolders = picker.chkIncludeSubFolders->isChecked();
        mask = fromQString(picker.edtMask->text());
        regex = fromQString(picker.edtRegExMatch->text());
        notMatching = picker.chkNotMatching->isChecked();
    });
    if (result != QDialog::Accepted || folders.empty())
        return;
    // In folder mode "Include subfolders" adds the subfolders instead of the chosen folders.
    if (FileMode)
        AddFolderContents(folders, subfolders, mask, regex, notMatching);
    else
        AddFoldersAsItems(folders, !subfolders, subfolders);
}

int TNmwrMain::showFolderPicker(std::vector<std::string>& folders,
                                const std::function<void(TAddDir&)>& prepare,
                                const std::function<void(TAddDir&)>& read)
{
    // One picker at a time: a second request while it is open does nothing.
    static bool open = false;
    if (open)
        return QDialog::Rejected;
    const TFlagScope opened(open);
    TAddDir picker(this);
    picker.SetMultiSelect(true);
    prepare(picker);
    const int result = ExecDialog(picker);
    if (!picker.Closed)
        picker.done(result);
    if (result == QDialog::Accepted) {
        picker.GetSelectedFolders(folders);
        if (read)
            read(picker);
    }
    return result;
}

void TNmwrMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TNmwrMain::dropEvent(QDropEvent* event)
{
    dropUrls(*event->mimeData());
    event->acceptProposedAction();
}

void TNmwrMain::dropUrls(const QMimeData& data)
{
    std::vector<std::string> files;
    std::vector<std::string> folders;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile())
            continue;
        addByKind(QFile::encodeName(url.toLocalFile()).toStdString(), files, folders);
    }
    if (Config().mainDragdropSort) {
        naturalSort(files);
        naturalSort(folders);
    }
    if (busyDepth_ > 0) {
        files.insert(files.end(), folders.begin(), folders.end());
        handOver().Hold(files);
        return;
    }
    AddPaths(files, folders);
}

void TNmwrMain::receivePaths(const std::vector<std::string>& paths)
{
    // The list must not change under a running batch or another adding loop (both let events
    // run), nor while a question about either is open: the server holds handed-over paths until
    // they are done and then gives them here once.
    if (busyDepth_ > 0) {
        handOver().Hold(paths);
        return;
    }
    // Paths handed over while the folder question below is open wait for its answer.
    const TBusyScope receiving(*this);
    // The user just asked the file manager for this window: it comes to the front, before the
    // folder question it may ask.
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    std::vector<std::string> files;
    std::vector<std::string> folders;
    SplitReceivedPaths(paths, files, folders);
    AddPaths(files, folders);
}

} // namespace nmw
