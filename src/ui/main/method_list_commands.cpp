// The main window's commands on its method stack beyond adding, deleting and moving: method-list
// files (load, append, save, save over, the recent list), duplicate, change type, description and
// checking all.

#include "ui/main/main_window.h"

#include <algorithm>
#include <filesystem>

#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/path_parts.h"
#include "app/platform/file_store.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "batch/method_list_file.h"
#include "batch/script_load.h"
#include "ui/dialogs/load_script.h"
#include "ui/frames/method_frame.h"
#include "ui/flow_layout.h"
#include "ui/gui_helper.h"
#include "ui/main/method_list.h"

namespace nmw {

namespace {

// A bare file name has no parent and gives an empty string; "/lists/a.nmwr" gives "/lists".
std::string folderOf(const std::string& path)
{
    return std::filesystem::path(path).parent_path().string();
}

} // namespace

// Builds the load and save buttons with their menus and the popup of the method entries. methodBar
// must already have a vertical box layout, since the cast below is unchecked, and pnlMethodList
// must exist. The actions look up the selection and the settings when they run, not here.
void TNmwrMain::buildMethodListCommands(QWidget* methodBar)
{
    auto* rows = static_cast<QVBoxLayout*>(methodBar->layout());
    // menu is a reference to the pointer, so the helper fills the member passed in. The menu
    // belongs to the button and is destroyed with it.
    const auto button = [methodBar](const char* name, const QString& caption, QMenu*& menu,
                                    const char* menuName) {
        auto* b = new QToolButton(methodBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolTip(caption);
        b->setAutoRaise(true);
        menu = new QMenu(b);
        menu->setObjectName(QString::fromLatin1(menuName));
        b->setMenu(menu);
        b->setPopupMode(QToolButton::InstantPopup);
        return b;
    };
    mniBatchMethodsLoad = button("mniBatchMethodsLoad", QStringLiteral("Load Method List"),
                               PopupMethodsLoad, "PopupMethodsLoad");
    mniBatchMethodsSave = button("mniBatchMethodsSave", QStringLiteral("Save Method List"),
                               PopupMethodsSave, "PopupMethodsSave");
    // A row of their own: beside the other method buttons the captions would not fit.
    auto* row = new TFlowLayout(nullptr, 1);
    row->addWidget(mniBatchMethodsLoad);
    row->addWidget(mniBatchMethodsSave);
    rows->addLayout(row);

    // Each load command works on a file the user chose; a cancelled choice does nothing.
    const auto loadCommand = [this](const QString& caption, auto run) {
        connect(PopupMethodsLoad->addAction(caption), &QAction::triggered, this, [this, run] {
            const std::string file = chooseMethodListFile(false);
            if (file.empty() || !fileExists(file))
                return;
            // Set before run, so that on the load path the saving of the settings in AddToRecent
            // includes the new folder.
            Config().mainMethodsFolder = folderOf(file);
            run(file);
            RestartPreviewTimer();
        });
    };
    loadCommand(QStringLiteral("Load method list..."),
                [this](const std::string& file) { LoadUserMethodListFile(file); });
    // Position 0 is the top and -1 the end, whatever the list's length is when the action runs.
    loadCommand(QStringLiteral("Append at top..."),
                [this](const std::string& file) { AppendMethodListFile(file, 0); });
    loadCommand(QStringLiteral("Append at bottom..."),
                [this](const std::string& file) { AppendMethodListFile(file, -1); });
    connect(PopupMethodsLoad, &QMenu::aboutToShow, this, [this] { rebuildRecentEntries(); });
    // The menu hides before a chosen entry runs, so "More" can turn the full list on for the
    // next opening only.
    connect(PopupMethodsLoad, &QMenu::aboutToHide, this, [this] { showAllRecent_ = false; });

    connect(PopupMethodsSave->addAction(QStringLiteral("Save method list...")),
            &QAction::triggered, this, [this] {
                if (MethodList->Count() == 0)
                    return;
                const std::string file = chooseMethodListFile(true);
                if (file.empty())
                    return;
                Config().mainMethodsFolder = folderOf(file);
                SaveUserMethodListFile(file);
            });
    // Gets its caption and visibility each time the menu opens, because the current list file
    // changes while the program runs.
    mniMethodListSaveOverwrite = PopupMethodsSave->addAction(QString());
    mniMethodListSaveOverwrite->setObjectName(QStringLiteral("mniMethodListSaveOverwrite"));
    connect(mniMethodListSaveOverwrite, &QAction::triggered, this, [this] {
        if (!MethodListFileName.empty() &&
            AskYesNo(this, FormatResource("lang.msg_confirm_overwritefile",
                                          {toQString(MethodListFileName)})))
            SaveUserMethodListFile(MethodListFileName);
    });
    connect(PopupMethodsSave, &QMenu::aboutToShow, this, [this] {
        mniMethodListSaveOverwrite->setVisible(!MethodListFileName.empty());
        mniMethodListSaveOverwrite->setText(
            toQString(ResourceString("lang.txtoverwrite")) + QLatin1Char(' ') +
            toQString(fileNamePart(MethodListFileName)) + QStringLiteral("..."));
    });

    // The method popup, on any method entry.
    PopupMethod = new QMenu(this);
    PopupMethod->setObjectName(QStringLiteral("PopupMethod"));
    QMenu* addMenu = PopupMethod->addMenu(QStringLiteral("Add Method"));
    QMenu* changeMenu = PopupMethod->addMenu(QStringLiteral("Change Method to"));
    for (const TMethodIndexEntry& kind : GetMethodIndexList()) {
        // A kind without an editor frame has to be left out, as building its entry would throw.
        // The rest appear in both submenus, once to add and once to replace the selected method.
        if (kind.Caption.empty() || !kind.Create || !HasMethodFrame(kind.MethodName))
            continue;
        const std::string name = kind.MethodName;
        // The kinds table keeps the captions of the language it was first read in.
        const QString caption = toQString(ResourceString("lang.methodname_" + kind.MethodName));
        connect(addMenu->addAction(caption), &QAction::triggered, this,
                [this, name] { addMethodClicked(name); });
        connect(changeMenu->addAction(caption), &QAction::triggered, this,
                [this, name] { ChangeMethodType(name); });
    }
    QAction* duplicate = PopupMethod->addAction(QStringLiteral("Duplicate"));
    connect(duplicate, &QAction::triggered, this, [this] { DuplicateMethod(); });
    QAction* remove = PopupMethod->addAction(QStringLiteral("Remove method"));
    connect(remove, &QAction::triggered, this, [this] {
        DeleteMethod(MethodList->SelectedIndex());
        RestartPreviewTimer();
    });
    QMenu* moveMenu = PopupMethod->addMenu(QStringLiteral("Move"));
    QAction* top = moveMenu->addAction(QStringLiteral("Top"));
    QAction* up = moveMenu->addAction(QStringLiteral("Up"));
    QAction* down = moveMenu->addAction(QStringLiteral("Down"));
    QAction* bottom = moveMenu->addAction(QStringLiteral("Bottom"));
    // The first argument gives the direction, -1 up and 1 down; the second asks for the end of the
    // list instead of a single step.
    connect(top, &QAction::triggered, this, [this] { moveSelectedMethod(-1, true); });
    connect(up, &QAction::triggered, this, [this] { moveSelectedMethod(-1, false); });
    connect(down, &QAction::triggered, this, [this] { moveSelectedMethod(1, false); });
    connect(bottom, &QAction::triggered, this, [this] { moveSelectedMethod(1, true); });
    QAction* description = PopupMethod->addAction(QStringLiteral("Change description..."));
    connect(description, &QAction::triggered, this, [this] { ChangeMethodDescription(); });
    PopupMethod->addSeparator();
    connect(PopupMethod->addAction(QStringLiteral("Check all")), &QAction::triggered, this,
            [this] { CheckAllMethods(true); });
    connect(PopupMethod->addAction(QStringLiteral("Uncheck all")), &QAction::triggered, this,
            [this] { CheckAllMethods(false); });
    PopupMethod->addSeparator();
    QAction* help = PopupMethod->addAction(QStringLiteral("Help"));
    help->setObjectName(QStringLiteral("mniMethodHelp"));
    connect(help, &QAction::triggered, this, [this] {
        const int s = MethodList->SelectedIndex();
        if (s < 0 || (*MethodList)[s].Frame == nullptr)
            return;
        QWidget& frame = *(*MethodList)[s].Frame;
        TAppGuiHelper::ShowContextHelp(frame, &frame);
    });
    connect(PopupMethod, &QMenu::aboutToShow, this,
            [this, changeMenu, duplicate, remove, description, help, top, up, down, bottom] {
                // s is -1 without a selection, so s > 0 also covers that case, while the downward
                // moves need the separate test. With 3 methods, index 0 can only go down and index
                // 2 only up; a single method can do neither.
                const int s = MethodList->SelectedIndex();
                const bool selected = s >= 0;
                changeMenu->setEnabled(selected);
                for (QAction* action : {duplicate, remove, description, help})
                    action->setEnabled(selected);
                top->setEnabled(s > 0);
                up->setEnabled(s > 0);
                down->setEnabled(selected && s < MethodList->Count() - 1);
                bottom->setEnabled(selected && s < MethodList->Count() - 1);
            });
    pnlMethodList->setContextMenuPolicy(Qt::CustomContextMenu);
    // pos only places the menu. The commands for a single method work on the selected entry, not
    // on the one under the cursor.
    connect(pnlMethodList, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        PopupMethod->popup(pnlMethodList->mapToGlobal(pos));
    });
}

void TNmwrMain::rebuildRecentEntries()
{
    // The three fixed entries stay; the recent part is rebuilt from the settings.
    const QList<QAction*> actions = PopupMethodsLoad->actions();
    // The start index must equal the number of fixed entries added in buildMethodListCommands: 0
    // to 2 are load, append at top and append at bottom. removeAction only detaches an action that
    // the menu still owns, so it is deleted as well. actions is a copy of the list and keeps its
    // indexes during the removal.
    for (qsizetype i = 3; i < actions.size(); ++i) {
        PopupMethodsLoad->removeAction(actions[i]);
        actions[i]->deleteLater();
    }
    const std::vector<std::string>& recent = Config().methodsRecent;
    if (recent.empty())
        return;
    PopupMethodsLoad->addSeparator();
    const std::size_t shown =
        showAllRecent_ ? recent.size()
                       : std::min(recent.size(), static_cast<std::size_t>(kRecentShownFirst));
    for (std::size_t i = 0; i < shown; ++i) {
        const std::string path = recent[i];
        QAction* entry = PopupMethodsLoad->addAction(toQString(fileNamePart(path)));
        entry->setToolTip(toQString(path));
        // Queued: loading replaces the menu's entries, this one among them.
        connect(entry, &QAction::triggered, this, [this, path] {
            QTimer::singleShot(0, this, [this, path] { LoadRecent(path); });
        });
    }
    PopupMethodsLoad->addSeparator();
    // The short list ends with "More" even if nothing is left to show; the command that clears the
    // list is reachable only through it.
    if (!showAllRecent_) {
        connect(PopupMethodsLoad->addAction(QStringLiteral("More")), &QAction::triggered, this,
                [this] {
                    showAllRecent_ = true;
                    // Opens the same menu again under its button once the click has been handled;
                    // aboutToShow then rebuilds it in its full form.
                    QTimer::singleShot(0, this, [this] {
                        PopupMethodsLoad->popup(mniBatchMethodsLoad->mapToGlobal(
                            mniBatchMethodsLoad->rect().bottomLeft()));
                    });
                });
    } else {
        connect(PopupMethodsLoad->addAction(QStringLiteral("Clear recently opened...")),
                &QAction::triggered, this, [this] {
                    showAllRecent_ = false;
                    if (AskYesNo(this, toQString(ResourceString(
                                           "lang.msg_confirm_clearrecentmethods")))) {
                        Config().methodsRecent.clear();
                        Config().Save();
                    }
                });
    }
}

// Returns an empty string when the user cancels, so callers must test for it before using the
// path.
std::string TNmwrMain::chooseMethodListFile(bool save)
{
    QString start = toQString(Config().mainMethodsFolder);
    if (save && !MethodListFileName.empty())
        start = toQString(MethodListFileName);
    QFileDialog dialog(this,
                       toQString(ResourceString(save ? "lang.txtsavebatchmethod"
                                                     : "lang.txtopenbatchmethod")),
                       start, toQString(ResourceString("lang.txtmethodlistfilter")));
    dialog.setObjectName(save ? QStringLiteral("dlgSaveBatchMethodList")
                              : QStringLiteral("dlgOpenBatchMethodList"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(QStringLiteral("nmwr"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (ExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return fromQString(dialog.selectedFiles().constFirst());
}

void TNmwrMain::LoadUserMethodListFile(const std::string& path)
{
    if (BatchRunning)
        return;
    LoadMethodListFile(path);
    AddToRecent(path);
}

// Unlike LoadUserMethodListFile, this does not call AddToRecent, so the current file name stays
// and saving over still targets the earlier file.
void TNmwrMain::AppendMethodListFile(const std::string& path, int position)
{
    if (BatchRunning)
        return;
    TOwnedMethods methods;
    // The file's batch settings are read and dropped.
    TMethodListSettings ignored;
    const int skipped = TBatchMethodPersist::LoadMethodListFile(path, methods, ignored);
    // Asked while the methods are still outside the list, so the answer takes effect before an
    // entry is built from them.
    askScriptLoad(methods);
    // With 4 entries, -1 and 9 both give 4, while 0 stays 0. AddMethod would clamp -1 to 0, so the
    // end has to be worked out here.
    const int index =
        position < 0 || position > MethodList->Count() ? MethodList->Count() : position;
    const int withoutEditor = insertLoadedMethods(methods, index);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    reportUnloadedMethods(skipped + withoutEditor);
}

void TNmwrMain::askScriptLoad(TOwnedMethods& methods)
{
    // The dialog appears only if HasActiveScript finds one. Its result is cast straight to
    // TScriptLoadAnswer, so the two must use the same values.
    if (HasActiveScript(methods))
        ApplyScriptLoadAnswer(methods,
                              static_cast<TScriptLoadAnswer>(TfrmLoadScript::AskLoadScripts(this)));
}

// Moves the accepted methods into the list in file order and returns how many were left out. index
// advances only for accepted ones, which keeps them adjacent: A, X, B at index 2, with X lacking
// an editor, puts A at 2 and B at 3 and returns 1. Afterwards methods holds null where a method
// was moved out, so callers must not read through it.
int TNmwrMain::insertLoadedMethods(TOwnedMethods& methods, int index)
{
    int withoutEditor = 0;
    for (std::unique_ptr<TBatchMethod>& method : methods) {
        // A kind whose editor is not built yet cannot be shown, so it cannot be kept.
        if (!HasMethodFrame(method->MethodName())) {
            ++withoutEditor;
            continue;
        }
        MethodList->AddMethod(std::move(method), index++);
    }
    return withoutEditor;
}

void TNmwrMain::reportUnloadedMethods(int count)
{
    if (count > 0)
        ShowErrorMessage(this, FormatResource("lang.msg_warn_methodsnotloaded",
                                              {QString::number(count)}));
}

void TNmwrMain::SaveUserMethodListFile(const std::string& path)
{
    // Written first: if saving throws, the path is not recorded as recent or current.
    SaveMethodListFile(path);
    AddToRecent(path);
}

void TNmwrMain::AddToRecent(const std::string& pathRef)
{
    // A copy: the path may be one of the entries moved below.
    const std::string path = pathRef;
    std::vector<std::string>& recent = Config().methodsRecent;
    // Removing the path first keeps it from appearing twice: b, a, c with a as the new path
    // becomes a, b, c. The comparison is by exact text. Beyond kMaxRecentMethodLists the oldest
    // entries fall off the end.
    std::erase(recent, path);
    recent.insert(recent.begin(), path);
    if (recent.size() > kMaxRecentMethodLists)
        recent.resize(kMaxRecentMethodLists);
    Config().Save();
    SetMethodListFileName(path);
}

void TNmwrMain::LoadRecent(const std::string& pathRef)
{
    const std::string path = pathRef;
    if (!fileExists(path)) {
        ShowErrorMessage(this, toQString(ResourceString("lang.msg_error_filenotfound")) +
                                   QStringLiteral(": ") + toQString(path));
        // A file that is gone is dropped and the list saved, so the entry does not come up again.
        std::erase(Config().methodsRecent, path);
        Config().Save();
        return;
    }
    LoadUserMethodListFile(path);
    RestartPreviewTimer();
}

void TNmwrMain::SetMethodListFileName(const std::string& path)
{
    // The name is stored even without a label, because the save commands depend on it.
    MethodListFileName = path;
    if (lblMethodsTitle == nullptr)
        return;
    // The bare title is captured once, before the first file name is added, so later names replace
    // each other: "Methods: a" turns into "Methods: b", not "Methods: a: b".
    if (methodsTitle_.isEmpty())
        methodsTitle_ = lblMethodsTitle->text();
    if (path.empty()) {
        lblMethodsTitle->setText(methodsTitle_);
        lblMethodsTitle->setToolTip(QString());
        return;
    }
    lblMethodsTitle->setText(methodsTitle_ + QStringLiteral(": ") +
                             toQString(std::filesystem::path(path).stem().string()));
    lblMethodsTitle->setToolTip(toQString(path));
}

void TNmwrMain::DuplicateMethod()
{
    const int s = MethodList->SelectedIndex();
    if (BatchRunning || s < 0)
        return;
    const TBatchMethod& original = *(*MethodList)[s].Method();
    // A snapshot of the settings by value, taken before the new method is added. original stays
    // valid while the list grows, because the entries are held by pointer.
    const nlohmann::ordered_json settings = original.SaveToJson();
    const int index = AddNewMethod(original.MethodName(), true, &settings);
    // The copy goes directly after the original.
    if (index != s + 1 && index < MethodList->Count() - 1)
        MethodList->Move(index, s + 1);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    RestartPreviewTimer();
}

void TNmwrMain::ChangeMethodType(const std::string& methodName)
{
    const int s = MethodList->SelectedIndex();
    if (BatchRunning || s < 0)
        return;
    // The replaced method's settings are dropped, not kept as defaults.
    MethodList->Delete(s);
    MethodList->SelectOnly(nullptr);
    const int index = AddNewMethod(methodName, true);
    // With the old entry gone, s is the place to fill: a new method added at 4 with s = 1 moves to
    // 1, and the entries from 1 to 3 shift down by one.
    if (index != s)
        MethodList->Move(index, s);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    RestartPreviewTimer();
}

void TNmwrMain::ChangeMethodDescription()
{
    const int s = MethodList->SelectedIndex();
    if (s < 0)
        return;
    TBatchMethod& method = *(*MethodList)[s].Method();
    QInputDialog dialog(this);
    dialog.setObjectName(QStringLiteral("dlgMethodDescription"));
    dialog.setWindowTitle(toQString(ResourceString("lang.inputmessagedescription")));
    dialog.setLabelText(toQString(ResourceString("lang.txtdescription")));
    dialog.setTextValue(toQString(method.Description));
    if (ExecDialog(dialog) != QDialog::Accepted)
        return;
    // Only an accepted dialog gets here, so cancelling keeps the old text; an empty text is stored
    // as it is. The frame's changed signal plays no part in this edit, so the headers are
    // refreshed by hand.
    method.Description = fromQString(dialog.textValue());
    MethodList->UpdateHeaders();
}

void TNmwrMain::CheckAllMethods(bool active)
{
    // Writing the flag directly sends no changed signal, hence the explicit refresh of headers and
    // preview below.
    for (int i = 0; i < MethodList->Count(); ++i)
        (*MethodList)[i].Method()->Active = active;
    MethodList->UpdateHeaders();
    RestartPreviewTimer();
}

} // namespace nmw
