// The main window's method stack: adding, deleting, clearing, selecting and moving methods, and
// replacing the whole stack and the batch settings by a method-list file (or saving them to one).

#include "ui/main/main_window.h"

#include <algorithm>
#include <stdexcept>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "batch/method_list_file.h"
#include "batch/run/name_collision.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "methods/output_folder.h"
#include "ui/dialogs/name_collision_rule.h"
#include "ui/frames/method_frame.h"
#include "ui/gui_helper.h"
#include "ui/main/method_list.h"

namespace nmw {

// --- the stack ------------------------------------------------------------------------------

int TNmwrMain::AddNewMethod(const std::string& methodName, bool select,
                            const nlohmann::ordered_json* settings)
{
    std::unique_ptr<TBatchMethod> method = CreateMethod(methodName);
    if (method == nullptr)
        throw std::runtime_error("Unknown batch method: " + methodName);
    if (settings != nullptr) {
        method->LoadFromJson(*settings);
    } else if (Config().mainMethoddefaultconfig == TMethodDefaultConfig::LastUsed) {
        if (const auto* defaults = Config().GetMethodDefaults(methodName)) {
            try {
                method->LoadFromJson(*defaults);
            } catch (const std::exception&) {
                // Stored defaults the method cannot take (an edited config.json): its own.
                method = CreateMethod(methodName);
            }
        }
    }
    const int selected = MethodList->SelectedIndex();
    const int index = selected >= 0 ? selected + 1 : MethodList->Count();
    TMethodUI& entry = MethodList->AddMethod(std::move(method), index);
    if (select)
        MethodList->SelectOnly(&entry);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    return index;
}

void TNmwrMain::addMethodClicked(const std::string& methodName)
{
    const int selected = MethodList->SelectedIndex();
    if (selected >= 0) {
        StoreMethodDefaults(*(*MethodList)[selected].Method());
        Config().Save();
    }
    const int index = AddNewMethod(methodName, true);
    // The new method is what the person edits next, whether added by click or by key.
    // Scrolled into sight once the stack is laid out (InstallFocusIntoSight).
    if (QWidget* first = (*MethodList)[index].FirstControl())
        first->setFocus(Qt::OtherFocusReason);
    RestartPreviewTimer();
}

void TNmwrMain::DeleteMethod(int index)
{
    // A click that arrives while a run works on the methods is dropped, as a start request is.
    if (BatchRunning || index < 0 || index >= MethodList->Count())
        return;
    StoreMethodDefaults(*(*MethodList)[index].Method());
    MethodList->Delete(index);
    if (MethodList->Count() > 0)
        (*MethodList)[std::min(index, MethodList->Count() - 1)].SetSelected(true);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    Config().Save();
    SetMethodListFileName({});
}

void TNmwrMain::ClearMethods()
{
    if (BatchRunning)
        return;
    MethodList->Clear();
    UpdateMethodButtons();
    SetMethodListFileName({});
}

void TNmwrMain::MethodHeaderSelect(TMethodUI& entry)
{
    if (entry.Selected)
        entry.SetSelected(false);
    else
        MethodList->SelectOnly(&entry);
    UpdateMethodButtons();
}

void TNmwrMain::moveSelectedMethod(int delta, bool toEnd)
{
    const int s = MethodList->SelectedIndex();
    if (s < 0)
        return;
    const int target = toEnd ? (delta < 0 ? 0 : MethodList->Count() - 1) : s + delta;
    if (target < 0 || target >= MethodList->Count() || target == s)
        return;
    MethodList->Move(s, target);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    RestartPreviewTimer();
}

void TNmwrMain::LoadMethodListFile(const std::string& path, bool userFile)
{
    // The methods and the rule belong to a running batch until it ends.
    if (BatchRunning)
        return;
    TOwnedMethods methods;
    TMethodListSettings settings;
    // A file that names no batch mode (or no output folder) keeps the current one.
    settings.BatchMode = BatchMode;
    settings.OutputFolder = OutputFolderMethod->OutputFolder;
    settings.PairRename = Config().renamePairrename;
    // Read first, replace after: an unreadable file throws here and changes nothing.
    const int skipped = TBatchMethodPersist::LoadMethodListFile(path, methods, settings);
    if (methods.size() > static_cast<std::size_t>(kMaxLoadedMethods)) {
        ShowInfoMessage(this, FormatResource("lang.msg_warn_toomanymethods",
                                             {QString::number(methods.size()),
                                              QString::number(kMaxLoadedMethods)}));
        methods.resize(kMaxLoadedMethods);
    }
    if (userFile)
        askScriptLoad(methods);
    ClearMethods();
    const int withoutEditor = insertLoadedMethods(methods, MethodList->Count());
    Config().renamePairrename = settings.PairRename;
    mniPairRenaming->setChecked(settings.PairRename);
    edtOutputFolder->setText(toQString(settings.OutputFolder));
    CollisionRuleManager->Separator = settings.CollisionSeparator;
    CollisionRuleManager->Pattern = settings.CollisionPattern;
    CollisionRuleManager->StartValue = settings.CollisionStartValue;
    {
        const QSignalBlocker a(mnuNameCollisionRuleSeparator);
        const QSignalBlocker b(mnuNameCollisionRulePattern);
        const QSignalBlocker c(mnuNameCollisionRuleStart);
        mnuNameCollisionRuleSeparator->setText(toQString(settings.CollisionSeparator));
        mnuNameCollisionRulePattern->setText(toQString(settings.CollisionPattern));
        mnuNameCollisionRuleStart->setText(toQString(settings.CollisionStartValue));
    }
    const TNameCollisionRuleEntry& rule = CollisionRuleManager->FindByKey(settings.CollisionRule);
    for (int i = 0; i < mnNameCollisionRule->count(); ++i)
        if (CollisionRuleManager->GetEntry(i).Key == rule.Key)
            mnNameCollisionRule->setCurrentIndex(i);
    CollisionRuleChanged();
    if (settings.BatchMode != TBatchMode::copy || FileMode)
        SetBatchMode(settings.BatchMode);
    // The list opens on its first method, ready to be edited.
    if (MethodList->Count() > 0)
        MethodList->SelectOnly(&(*MethodList)[0]);
    MethodList->UpdateHeaders();
    UpdateMethodButtons();
    reportUnloadedMethods(skipped + withoutEditor);
}

void TNmwrMain::SaveMethodListFile(const std::string& path)
{
    TMethodListSettings settings;
    settings.BatchMode = BatchMode;
    settings.OutputFolder = OutputFolderMethod->OutputFolder;
    settings.PairRename = Config().renamePairrename;
    settings.CollisionRule = CollisionRuleManager->FindByRule(*CollisionRule).Key;
    settings.CollisionSeparator = CollisionRuleManager->Separator;
    settings.CollisionPattern = CollisionRuleManager->Pattern;
    settings.CollisionStartValue = CollisionRuleManager->StartValue;
    const std::vector<TBatchMethod*> methods = MethodList->Methods();
    std::vector<const TBatchMethod*> constMethods(methods.begin(), methods.end());
    TBatchMethodPersist::SaveMethodListFile(path, constMethods, settings);
}

void TNmwrMain::UpdateMethodButtons()
{
    const int count = MethodList->Count();
    lblNoMethodsFound->setVisible(count == 0);
    int s = -1;
    for (int i = 0; i < count; ++i) {
        (*MethodList)[i].SetIndex(i);
        if ((*MethodList)[i].Selected)
            s = i;
    }
    btnRemoveMethod->setEnabled(s != -1);
    btnClearMethods->setEnabled(count > 0);
    // Saving an empty list would do nothing.
    if (mniBatchMethodsSave != nullptr)
        mniBatchMethodsSave->setEnabled(count > 0);
    btnMethodUp->setEnabled(s > 0);
    btnMethodTop->setEnabled(s > 0);
    btnMethodDown->setEnabled(s != -1 && s < count - 1);
    btnMethodBottom->setEnabled(s != -1 && s < count - 1);
}

} // namespace nmw
