#pragma once

// The "Settings" window: most configuration keys on six pages, written back and saved on OK
// only. Which control edits which key lives in app/settings_form.h; this window copies those
// values to and from its controls and does what lies outside the configuration object: the
// keyboard shortcuts of the main window's commands (edited per row, stored on OK, exported as
// CSV), the settings folder (the user's data folder or the program folder), the file-manager
// entry and the .nmwr association, and clearing every setting.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>

#include "app/settings_form.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace nmw {

class TConfig;

// What the window does outside the program; the defaults act on this desktop, tests replace them.
struct TSettingsSeams
{
    // The file-manager entry ("Explorer context menu") and the .nmwr association: whether they
    // are registered, and registering (true) or removing (false) them; a failure throws with a
    // message the window shows.
    std::function<bool()> isContextMenuRegistered;
    std::function<void(bool)> setContextMenuRegistered;
    std::function<bool()> isFileAssociated;
    std::function<void(bool)> setFileAssociated;
    // Opens a folder in the file browser.
    std::function<void(const std::string& folder)> openFolder;
};

TSettingsSeams& SettingsSeams();

// One row of the shortcut list: a command of the main window, with the shortcut being edited.
struct TCommandCopy
{
    std::string Name;
    // The command's shortcut when the row was built; the edited one.
    std::uint16_t Shortcut = 0;
    std::uint16_t DefaultShortcut = 0;
    // Gives the command its new shortcut (called on OK for every row).
    std::function<void(std::uint16_t)> Apply;
};

// The shortcut list as CSV lines: the header ("Command", "Shortcut") when asked for, then one line
// per row with its name and its shortcut's text (empty for none).
std::vector<std::vector<std::string>> ShortcutCsvLines(const std::vector<TCommandCopy>& rows,
                                                       bool header);

class TSettings : public QDialog
{
    Q_OBJECT

public:
    // panelTitles: the main window's titles of its methods, file info, preview, folder and
    // watch-folder panels.
    TSettings(QWidget* parent, const std::array<QString, ppCount>& panelTitles = {});

    // The rows of the shortcut page: the main window's commands. Set before the dialog is shown
    // (Load builds the list from them).
    std::vector<TCommandCopy> Commands;
    // Stores the shortcuts of the commands in the configuration (called on OK after Apply).
    std::function<void(TConfig&)> StoreShortcuts;
    // Ends the program without saving anything at exit (the clearsettings verb deletes it all);
    // unset: "Clear settings.." is disabled.
    std::function<void()> QuitWithoutSaving;
    // The shortcut editor: description, current and default value; nothing on Cancel.
    std::function<std::optional<std::uint16_t>(QWidget* parent, const std::string& description,
                                                std::uint16_t current, std::uint16_t defaultValue)>
        EditShortcut;

    // Fills the controls from a configuration (the live one when the window opens, a fresh one for
    // "Default").
    void Load(TConfig& config);
    // The controls as values.
    TSettingsFormState State() const;
    void SetState(const TSettingsFormState& state);

    void btnOKClick();
    void btnSetDefaultClick();
    void btnClearSettingsClick();
    void btnOpenSettingsFolderClick();
    void lstCommandPaletteDblClick();
    void btnCommandPaletteExportClick();
    // Writes the shortcut CSV into a file, as the export does after its two questions.
    void ExportShortcuts(const std::string& fileName, char separator, char quoteChar,
                         bool quoteAll, bool header, int encoding) const;
    void cbMenuSizingChange();
    void chkDisableReplaceWithChange();

    QTabWidget* PageControl1 = nullptr;
    // Environment
    QComboBox* cbLanguage = nullptr;
    QWidget* pnlSettingsFolder = nullptr;
    QRadioButton* rbPersonalFolder = nullptr;
    QRadioButton* rbProgramFolder = nullptr;
    QPushButton* btnOpenSettingsFolder = nullptr;
    QPushButton* btnClearSettings = nullptr;
    QCheckBox* chkExplorerContextMenu = nullptr;
    QCheckBox* chkNmwrFileAssociation = nullptr;
    // Program
    QCheckBox* chkShowGrid = nullptr;
    QCheckBox* chkShowHelpGettingStarted = nullptr;
    QCheckBox* mniCheckForUpdatesAtStart = nullptr;
    QCheckBox* chkShowMethodButtonBar = nullptr;
    QCheckBox* chkStartButtonLeft = nullptr;
    QCheckBox* chkDragDropSort = nullptr;
    QComboBox* cbMenuPosition = nullptr;
    QComboBox* cbMenuSizing = nullptr;
    QCheckBox* chkMenuGroupNames = nullptr;
    QComboBox* cbColorMode = nullptr;
    QCheckBox* chkGridStripes = nullptr;
    QComboBox* cbMethodDescription = nullptr;
    QComboBox* cbDefaultMethodConfiguration = nullptr;
    std::array<QLabel*, ppCount> lblPanelPosition{};
    std::array<QComboBox*, ppCount> cbPanelPosition{};
    // Renaming
    QLineEdit* edtWordSeparator = nullptr;
    QLineEdit* edtReplaceWith = nullptr;
    QCheckBox* chkDisableReplaceWith = nullptr;
    QComboBox* cbAddFilesAtEnd = nullptr;
    QCheckBox* chkCheckedAffectsIncNr = nullptr;
    QCheckBox* chkUseZeroPadding = nullptr;
    QLineEdit* edtTitleCaseExceptions = nullptr;
    QLineEdit* edtItemLimit = nullptr;
    QCheckBox* chkSkipPreRenaming = nullptr;
    QCheckBox* chkExtensionChangeWarning = nullptr;
    QCheckBox* chkPreserveTimestamps = nullptr;
    // Media files
    QComboBox* cbEXIFFieldForImageDate = nullptr;
    QCheckBox* chkDontAnalyzeImage = nullptr;
    QCheckBox* chkDontAnalyzeMusic = nullptr;
    QCheckBox* chkDontAnalyzeVideo = nullptr;
    QCheckBox* chkDontAnalyzeDocument = nullptr;
    QLineEdit* edtGpsPopulationMinimum = nullptr;
    // JS Script editor
    QSpinBox* udTabIndentSize = nullptr;
    QCheckBox* chkScrollPastEndOfLine = nullptr;
    QSpinBox* udEditorFontSize = nullptr;
    QCheckBox* chkCodeSuggestions = nullptr;
    QLineEdit* edtScriptReadFileExtensions = nullptr;
    QCheckBox* chkScriptAskBeforeLoad = nullptr;
    QCheckBox* chkScriptStrictMode = nullptr;
    // Keyboard shortcuts
    QTreeWidget* lstCommandPalette = nullptr;
    QPushButton* btnCommandPaletteExport = nullptr;
    // Bottom row
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnSetDefault = nullptr;

public Q_SLOTS:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildEnvironmentPage(QWidget* page);
    void buildProgramPage(QWidget* page, const std::array<QString, ppCount>& panelTitles);
    void buildRenamingPage(QWidget* page);
    void buildMediaPage(QWidget* page);
    void buildScriptPage(QWidget* page);
    void buildShortcutsPage(QWidget* page);
    void fillShortcutList();
    // Moves the settings to the chosen folder after OK; asks whether to copy them.
    void switchSettingsFolder();
    void applyRegistration();

    // Set when the controls are loaded.
    std::vector<TLanguage> languages_;
    bool portableAllowed_ = false;
    bool contextMenuWasRegistered_ = false;
    bool associationWasSet_ = false;
    // The edited shortcuts, one per list row.
    std::vector<TCommandCopy> rows_;
};

} // namespace nmw
