/*
 * Builds the tabbed settings window and moves values between its controls, the program's
 * configuration and the system. Load gathers config and machine facts into a TSettingsFormState,
 * SetState puts that into the controls, and State reads them back when OK is pressed. OK then
 * applies the form, stores the shortcuts, saves, switches the settings folder if asked and updates
 * the shell registration, in that order. Shortcut edits live in rows_, a copy of Commands, until
 * OK hands them over. System calls go through the replaceable functions of SettingsSeams.
 */
#include "ui/dialogs/settings.h"

#include <algorithm>
#include <exception>
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/app_paths.h"
#include "app/config.h"
#include "app/file_operations.h"
#include "app/lang.h"
#include "app/command_line.h"
#include "app/platform/qt_text.h"
#include "app/platform/whole_file.h"
#include "app/resource_strings.h"
#include "items/csv_import.h"
#include "items/export_list.h"
#include "ui/dialogs/csv_settings.h"
#include "ui/gui_helper.h"
#include "ui/main/application.h"
#include "ui/shortcut_text.h"

namespace nmw {

namespace {

QString rs(const char* name)
{
    return toQString(ResourceString(name));
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& caption)
{
    return Named(new QCheckBox(caption, parent), name);
}

// The order of the entries is part of the contract: SetState and State pass the plain index to and
// from TSettingsFormState, so captions may be reworded or translated, but moving an entry changes
// what a stored number selects.
QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& entries)
{
    auto* combo = Named(new QComboBox(parent), name);
    // The entries are translated after the combo is made: it must grow with them.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->addItems(entries);
    combo->setCurrentIndex(0);
    return combo;
}

// Digits only, at most as many as the highest value has; a number outside the range becomes its
// nearest end when the field is left.
class TClampingIntValidator : public QIntValidator
{
public:
    using QIntValidator::QIntValidator;
    // Qt calls this when editing ends on text that is not acceptable. With a range of 10 to 500, 7
    // becomes 10 and 900 becomes 500. Text that does not parse, such as an empty field, is left as
    // it is.
    void fixup(QString& input) const override
    {
        bool ok = false;
        // Parsed as 64 bits, so a number too large for an int, such as 3000000000, is still pulled
        // down to the top of the range instead of failing to convert.
        const qlonglong value = input.toLongLong(&ok);
        if (ok)
            input = QString::number(std::clamp<qlonglong>(value, bottom(), top()));
    }
};

// The buddy receives the focus when the label's mnemonic is pressed: Alt+R for "&Replace
// unsupported with:" goes to edtReplaceWith. A caption without an ampersand has no such key.
QLabel* label(QWidget* parent, const char* name, const QString& caption, QWidget* buddy = nullptr)
{
    auto* l = Named(new QLabel(caption, parent), name);
    if (buddy != nullptr)
        l->setBuddy(buddy);
    return l;
}

// A page's controls in a column, scrolling when the window is small.
QVBoxLayout* pageColumn(QWidget* page)
{
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    // The body follows the width of the viewport, which is why the horizontal bar can be switched
    // off; only the height can exceed the view and scroll.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    auto* column = new QVBoxLayout(body);
    // The body already has its layout here. Qt asks for that order, since a layout added after
    // setWidget can leave the body invisible.
    scroll->setWidget(body);
    outer->addWidget(scroll);
    return column;
}

} // namespace

// One set of functions for the whole process, made on the first call and returned by reference, so
// a caller can replace or empty an entry. The users in this code test an entry before calling it,
// and an empty one switches its feature off.
TSettingsSeams& SettingsSeams()
{
    // The values are matched to the members by position, so this order has to follow the
    // declaration of TSettingsSeams.
    static TSettingsSeams seams{
        &TConfig::IsContextMenuRegistered,
        &TConfig::RegisterContextMenuElevated,
        &TConfig::IsFileAssociated,
        &TConfig::RegisterFileAssociationElevated,
        &TAppGuiHelper::OpenLocalPath,
    };
    return seams;
}

// Gives one line of two fields per command, as plain text without quotes or separators;
// ExportShortcuts adds those. Three commands with a header give four lines, and no commands
// without a header give none.
std::vector<std::vector<std::string>> ShortcutCsvLines(const std::vector<TCommandCopy>& rows,
                                                       bool header)
{
    std::vector<std::vector<std::string>> lines;
    if (header)
        lines.push_back({"Command", "Shortcut"});
    for (const TCommandCopy& row : rows)
        lines.push_back({row.Name, fromQString(ShortcutText(row.Shortcut))});
    return lines;
}

// The order matters: the tab control comes before the pages, the pages before the connections that
// use their controls, and Load comes last because SetState writes to controls on every page.
// Commands and the other callbacks can still be empty at this point, and showEvent catches up with
// them.
TSettings::TSettings(QWidget* parent, const std::array<QString, ppCount>& panelTitles)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TSettings"));
    setWindowTitle(QStringLiteral("Settings"));
    setMinimumSize(TAppGuiHelper::ScaleToScreen(520), TAppGuiHelper::ScaleToScreen(420));
    resize(TAppGuiHelper::ScaleToScreen(640), TAppGuiHelper::ScaleToScreen(560));
    TAppGuiHelper::SetHelpKeyword(*this, "settings");
    auto* layout = new QVBoxLayout(this);
    PageControl1 = Named(new QTabWidget(this), "PageControl1");
    layout->addWidget(PageControl1, 1);
    // Adds an empty tab and returns its widget for a build method to fill. The tabs stand in the
    // order of the calls below, which setCurrentIndex relies on.
    const auto page = [this](const char* name, const QString& caption) {
        auto* widget = Named(new QWidget(PageControl1), name);
        PageControl1->addTab(widget, caption);
        return widget;
    };
    buildEnvironmentPage(page("tsEnvironment", QStringLiteral("Environment")));
    buildProgramPage(page("tsProgram", QStringLiteral("Program")), panelTitles);
    buildRenamingPage(page("tsRenaming", QStringLiteral("Renaming")));
    buildMediaPage(page("tsMediaFiles", QStringLiteral("Media files")));
    buildScriptPage(page("tsScriptEditor", QStringLiteral("JS Script editor")));
    buildShortcutsPage(page("tsKeyboardShortcuts", QStringLiteral("Keyboard shortcuts")));
    // Index 1 is the Program page, so the window opens there and not on Environment.
    PageControl1->setCurrentIndex(1);

    auto* buttons = new QHBoxLayout;
    btnSetDefault = Named(new QPushButton(QStringLiteral("Default"), this), "btnSetDefault");
    // A push button in a dialog is auto-default unless told otherwise, and would take the Enter
    // key while it has the focus. With this off on the other buttons, Enter keeps meaning OK.
    btnSetDefault->setAutoDefault(false);
    buttons->addWidget(btnSetDefault);
    buttons->addStretch(1);
    btnOK = Named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    btnOK->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "btnCancel");
    btnCancel->setAutoDefault(false);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(btnSetDefault, &QPushButton::clicked, this, [this] { btnSetDefaultClick(); });
    connect(btnClearSettings, &QPushButton::clicked, this, [this] { btnClearSettingsClick(); });
    connect(btnOpenSettingsFolder, &QPushButton::clicked, this,
            [this] { btnOpenSettingsFolderClick(); });
    // Connected before Load, so loading can already trigger these two handlers. SetState calls
    // them once more by hand at its end, because a control whose value does not change sends no
    // signal.
    connect(cbMenuSizing, &QComboBox::currentIndexChanged, this, [this] { cbMenuSizingChange(); });
    connect(chkDisableReplaceWith, &QCheckBox::toggled, this,
            [this] { chkDisableReplaceWithChange(); });
    connect(lstCommandPalette, &QTreeWidget::itemDoubleClicked, this,
            [this] { lstCommandPaletteDblClick(); });
    connect(btnCommandPaletteExport, &QPushButton::clicked, this,
            [this] { btnCommandPaletteExportClick(); });

    TAppGuiHelper::InstallContextHelp(*this);
    TAppGuiHelper::RestoreFormPlacement(*this);
    Load(Config());
}

// The language list stays empty here, as its entries come from the state in SetState. The two
// radio buttons share folderBox as parent, which makes them exclude each other without a button
// group.
void TSettings::buildEnvironmentPage(QWidget* page)
{
    QVBoxLayout* column = pageColumn(page);
    QWidget* body = column->parentWidget();
    auto* form = new QFormLayout;
    cbLanguage = Named(new QComboBox(body), "cbLanguage");
    form->addRow(label(body, "lblLanguage", QStringLiteral("Language:"), cbLanguage), cbLanguage);
    column->addLayout(form);

    auto* folderBox = Named(new QGroupBox(QStringLiteral("Settings folder"), body),
                            "pnlSettingsFolder");
    pnlSettingsFolder = folderBox;
    auto* folderLayout = new QVBoxLayout(folderBox);
    rbPersonalFolder = Named(new QRadioButton(QStringLiteral("Personal folder"), folderBox),
                             "rbPersonalFolder");
    rbProgramFolder = Named(new QRadioButton(QStringLiteral("Same folder as executable"), folderBox),
                            "rbProgramFolder");
    folderLayout->addWidget(rbPersonalFolder);
    folderLayout->addWidget(rbProgramFolder);
    auto* folderButtons = new QHBoxLayout;
    btnOpenSettingsFolder = Named(new QPushButton(QStringLiteral("Open folder.."), folderBox),
                                  "btnOpenSettingsFolder");
    btnClearSettings = Named(new QPushButton(QStringLiteral("Clear settings.."), folderBox),
                             "btnClearSettings");
    for (QPushButton* b : {btnOpenSettingsFolder, btnClearSettings}) {
        b->setAutoDefault(false);
        folderButtons->addWidget(b);
    }
    folderButtons->addStretch(1);
    folderLayout->addLayout(folderButtons);
    column->addWidget(folderBox);

    auto* shellBox = Named(new QGroupBox(QStringLiteral("Integration"), body), "gbIntegration");
    auto* shellLayout = new QVBoxLayout(shellBox);
    chkExplorerContextMenu =
        checkBox(shellBox, "chkExplorerContextMenu", QStringLiteral("&File Manager Context Menu"));
    chkNmwrFileAssociation = checkBox(shellBox, "chkNmwrFileAssociation",
                                      QStringLiteral("Associate .nmwr files with Namewright"));
    shellLayout->addWidget(chkExplorerContextMenu);
    shellLayout->addWidget(chkNmwrFileAssociation);
    column->addWidget(shellBox);
    column->addStretch(1);
}

// Builds the check boxes first and places them afterwards, so the grid order is independent of the
// order of creation. An empty entry in panelTitles selects the English fallback for that panel.
void TSettings::buildProgramPage(QWidget* page, const std::array<QString, ppCount>& panelTitles)
{
    QVBoxLayout* column = pageColumn(page);
    QWidget* body = column->parentWidget();
    chkShowGrid = checkBox(body, "chkShowGrid", QStringLiteral("Show grid"));
    chkShowHelpGettingStarted =
        checkBox(body, "chkShowHelpGettingStarted", QStringLiteral("Show help getting started"));
    mniCheckForUpdatesAtStart =
        checkBox(body, "mniCheckForUpdatesAtStart", QStringLiteral("Check for updates at start up"));
    chkShowMethodButtonBar =
        checkBox(body, "chkShowMethodButtonBar", QStringLiteral("Show add method button bar"));
    chkStartButtonLeft =
        checkBox(body, "chkStartButtonLeft", QStringLiteral("Show start button to the left"));
    chkDragDropSort = checkBox(body, "chkDragDropSort",
                               QStringLiteral("Sort items when added with drag and drop"));
    chkMenuGroupNames = checkBox(body, "chkMenuGroupNames", QStringLiteral("Show menu group names"));
    chkGridStripes = checkBox(body, "chkGridStripes", QStringLiteral("Grid stripes"));
    auto* checks = new QGridLayout;
    // chkMenuGroupNames is left out on purpose of layout: it goes into the form below, directly
    // under the menu sizing it depends on.
    QCheckBox* const ordered[] = {chkShowGrid,
                                  chkGridStripes,
                                  chkShowHelpGettingStarted,
                                  mniCheckForUpdatesAtStart,
                                  chkShowMethodButtonBar,
                                  chkStartButtonLeft,
                                  chkDragDropSort};
    // Two columns, filled row by row: index 5 lands in row 2, column 1, and index 6 stands alone
    // in row 3.
    for (int i = 0; i < static_cast<int>(std::size(ordered)); ++i)
        checks->addWidget(ordered[i], i / 2, i % 2);
    column->addLayout(checks);

    auto* form = new QFormLayout;
    // Keeps each combo at the width of its widest entry instead of stretching it across the page.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    cbMenuPosition = comboBox(body, "cbMenuPosition",
                              {QStringLiteral("Top of list"), QStringLiteral("Top of window")});
    cbMenuSizing =
        comboBox(body, "cbMenuSizing",
                 {QStringLiteral("Super compact"), QStringLiteral("Compact"), QStringLiteral("Normal")});
    // The entries above must stay in the order of TMenuSizingEntry, since the enum value is used
    // directly as the index, here and in cbMenuSizingChange.
    cbMenuSizing->setCurrentIndex(static_cast<int>(TMenuSizingEntry::Normal));
    cbColorMode = comboBox(body, "cbColorMode",
                           {QStringLiteral("Auto"), QStringLiteral("Dark"), QStringLiteral("Light")});
    cbMethodDescription =
        comboBox(body, "cbMethodDescription",
                 {QStringLiteral("Auto"), QStringLiteral("Always"), QStringLiteral("Never")});
    cbDefaultMethodConfiguration = comboBox(body, "cbDefaultMethodConfiguration",
                                            {QStringLiteral("Last used"), QStringLiteral("Blank")});
    form->addRow(label(body, "lblMenuPosition", QStringLiteral("Menu position:"), cbMenuPosition),
                 cbMenuPosition);
    form->addRow(label(body, "lblMenuSizing", QStringLiteral("Menu sizing:"), cbMenuSizing),
                 cbMenuSizing);
    form->addRow(QString(), chkMenuGroupNames);
    form->addRow(label(body, "lblColorMode", QStringLiteral("Color mode:"), cbColorMode),
                 cbColorMode);
    form->addRow(label(body, "lblMethodDescription", QStringLiteral("Configuration in method title:"),
                       cbMethodDescription),
                 cbMethodDescription);
    form->addRow(label(body, "lblDefaultMethodConfiguration",
                       QStringLiteral("Default method configuration:"), cbDefaultMethodConfiguration),
                 cbDefaultMethodConfiguration);
    column->addLayout(form);

    auto* panels = Named(new QGroupBox(QStringLiteral("Panel position:"), body), "gbPanelPosition");
    auto* grid = new QGridLayout(panels);
    // These three arrays and panelTitles are read with the same index, so a new panel needs an
    // entry at the same position in each of them, and ppCount has to grow with it.
    const char* labelNames[ppCount] = {"lblPanelPositionMethods", "lblPanelPositionFileInfo",
                                       "lblPanelPositionPreview", "lblPanelPositionFolder",
                                       "lblPanelPositionWatch"};
    const char* comboNames[ppCount] = {"cbPanelPositionMethods", "cbPanelPositionFileInfo",
                                       "cbPanelPositionPreview", "cbPanelPositionFolder",
                                       "cbPanelPositionWatch"};
    const QString fallback[ppCount] = {QStringLiteral("Renaming methods"), QStringLiteral("File info"),
                                       QStringLiteral("Preview"), QStringLiteral("Folders"),
                                       QStringLiteral("Watch folder")};
    for (int i = 0; i < ppCount; ++i) {
        const auto at = static_cast<std::size_t>(i);
        cbPanelPosition[at] =
            comboBox(panels, comboNames[i], {QStringLiteral("Left"), QStringLiteral("Right")});
        // The main window's own titles are in the user's language already; the English ones
        // stand in where the window has no such panel.
        const QString title = panelTitles[at].isEmpty() ? fallback[i] : panelTitles[at];
        lblPanelPosition[at] =
            label(panels, labelNames[i], title + QStringLiteral(":"), cbPanelPosition[at]);
        // Each panel takes two grid columns, label then combo, with two panels to a row. Index 3
        // gives row 1, with the label in column 2 and the combo in column 3; index 4 starts row 2
        // at column 0.
        grid->addWidget(lblPanelPosition[at], i / 2, (i % 2) * 2);
        grid->addWidget(cbPanelPosition[at], i / 2, (i % 2) * 2 + 1);
    }
    column->addWidget(panels);
    column->addStretch(1);
}

// The text fields on this page have no validator, only length limits on two of them. State passes
// their text on unchanged, and ApplySettingsForm can still refuse the word separators when OK is
// pressed.
void TSettings::buildRenamingPage(QWidget* page)
{
    QVBoxLayout* column = pageColumn(page);
    QWidget* body = column->parentWidget();
    auto* form = new QFormLayout;
    edtWordSeparator = Named(new QLineEdit(body), "edtWordSeparator");
    form->addRow(label(body, "lblWordSeparator", QStringLiteral("Word separators:"),
                       edtWordSeparator),
                 edtWordSeparator);
    edtReplaceWith = Named(new QLineEdit(body), "edtReplaceWith");
    // At most one character can be typed, and the field may also be empty. "Don't replace" is a
    // separate flag and is not expressed by an empty field.
    edtReplaceWith->setMaxLength(1);
    edtReplaceWith->setMaximumWidth(TAppGuiHelper::ScaleToScreen(40));
    chkDisableReplaceWith = checkBox(body, "chkDisableReplaceWith", QStringLiteral("Don't replace"));
    auto* replaceRow = new QHBoxLayout;
    replaceRow->addWidget(edtReplaceWith);
    replaceRow->addWidget(chkDisableReplaceWith);
    replaceRow->addStretch(1);
    form->addRow(label(body, "lblReplaceWith", QStringLiteral("&Replace unsupported with:"),
                       edtReplaceWith),
                 replaceRow);
    cbAddFilesAtEnd = comboBox(body, "cbAddFilesAtEnd",
                               {QStringLiteral("None"), QStringLiteral("All items"),
                                QStringLiteral("Items with errors"),
                                QStringLiteral("Items without errors"),
                                QStringLiteral("Unchanged items"), QStringLiteral("Ask")});
    form->addRow(label(body, "lblAddFilesAtEnd", QStringLiteral("Add files when batch ends:"),
                       cbAddFilesAtEnd),
                 cbAddFilesAtEnd);
    edtTitleCaseExceptions = Named(new QLineEdit(body), "edtTitleCaseExceptions");
    form->addRow(label(body, "lblTitleCaseExceptions",
                       QStringLiteral("Lower case words for title case:"), edtTitleCaseExceptions),
                 edtTitleCaseExceptions);
    edtItemLimit = Named(new QLineEdit(body), "edtItemLimit");
    // Limits the length only. The item limit travels as text in the form state, so letters or an
    // empty field reach ApplySettingsForm as they are.
    edtItemLimit->setMaxLength(10);
    edtItemLimit->setMaximumWidth(TAppGuiHelper::ScaleToScreen(100));
    form->addRow(label(body, "lblItemLimit", QStringLiteral("Item limit:"), edtItemLimit),
                 edtItemLimit);
    column->addLayout(form);
    chkCheckedAffectsIncNr = checkBox(body, "chkCheckedAffectsIncNr",
                                      QStringLiteral("Checked state affects Inc Nr tags"));
    chkUseZeroPadding =
        checkBox(body, "chkUseZeroPadding", QStringLiteral("Use zero padding in Inc Nr tags"));
    chkSkipPreRenaming = checkBox(body, "chkSkipPreRenaming",
                                  QStringLiteral("Don't show summary before renaming"));
    chkExtensionChangeWarning = checkBox(body, "chkExtensionChangeWarning",
                                         QStringLiteral("Extension change warning before renaming"));
    chkPreserveTimestamps = checkBox(body, "chkPreserveTimestamps",
                                     QStringLiteral("Copy timestamps in copy batch mode"));
    for (QCheckBox* c : {chkCheckedAffectsIncNr, chkUseZeroPadding, chkSkipPreRenaming,
                         chkExtensionChangeWarning, chkPreserveTimestamps})
        column->addWidget(c);
    column->addStretch(1);
}

void TSettings::buildMediaPage(QWidget* page)
{
    QVBoxLayout* column = pageColumn(page);
    QWidget* body = column->parentWidget();
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    cbEXIFFieldForImageDate =
        comboBox(body, "cbEXIFFieldForImageDate",
                 {QStringLiteral("Date taken"), QStringLiteral("Date digitized"),
                  QStringLiteral("Date original"), QStringLiteral("GPS DateTime"),
                  QStringLiteral("Modify date"), QStringLiteral("Date created"),
                  QStringLiteral("Create date")});
    form->addRow(label(body, "lblEXIFFieldForImageDate",
                       QStringLiteral("Field for image date time operations:"),
                       cbEXIFFieldForImageDate),
                 cbEXIFFieldForImageDate);
    edtGpsPopulationMinimum = Named(new QLineEdit(body), "edtGpsPopulationMinimum");
    // The field is also the validator's parent, which ties their lifetimes together. The validator
    // governs what is typed; setText in SetState does not go through it.
    edtGpsPopulationMinimum->setValidator(
        new TClampingIntValidator(TConfigSettings::kGpsPopulationMinLowest,
                                  TConfigSettings::kGpsPopulationMinHighest,
                                  edtGpsPopulationMinimum));
    edtGpsPopulationMinimum->setMaximumWidth(TAppGuiHelper::ScaleToScreen(100));
    form->addRow(label(body, "lblGpsPopulationMinimum",
                       QStringLiteral("Min. city population for GPS:"), edtGpsPopulationMinimum),
                 edtGpsPopulationMinimum);
    column->addLayout(form);
    chkDontAnalyzeImage =
        checkBox(body, "chkDontAnalyzeImage", QStringLiteral("Don't analyze image metadata"));
    chkDontAnalyzeMusic =
        checkBox(body, "chkDontAnalyzeMusic", QStringLiteral("Don't analyze audio metadata"));
    chkDontAnalyzeVideo =
        checkBox(body, "chkDontAnalyzeVideo", QStringLiteral("Don't analyze video metadata"));
    chkDontAnalyzeDocument = checkBox(body, "chkDontAnalyzeDocument",
                                      QStringLiteral("Don't analyze document metadata"));
    for (QCheckBox* c :
         {chkDontAnalyzeImage, chkDontAnalyzeMusic, chkDontAnalyzeVideo, chkDontAnalyzeDocument})
        column->addWidget(c);
    column->addStretch(1);
}

void TSettings::buildScriptPage(QWidget* page)
{
    QVBoxLayout* column = pageColumn(page);
    QWidget* body = column->parentWidget();
    auto* form = new QFormLayout;
    udTabIndentSize = Named(new QSpinBox(body), "udTabIndentSize");
    // A spin box clamps what it is given: a stored indent of 0 is shown as 1 and 12 as 9. State
    // then returns the shown number, so pressing OK passes on the clamped value.
    udTabIndentSize->setRange(1, 9);
    udTabIndentSize->setMaximumWidth(TAppGuiHelper::ScaleToScreen(80));
    form->addRow(label(body, "lblTabIndentSize", QStringLiteral("Tab indent size:"),
                       udTabIndentSize),
                 udTabIndentSize);
    udEditorFontSize = Named(new QSpinBox(body), "udEditorFontSize");
    // Clamped in the same way, so a stored font size of 30 appears as 24 and is read back as 24.
    udEditorFontSize->setRange(6, 24);
    udEditorFontSize->setMaximumWidth(TAppGuiHelper::ScaleToScreen(80));
    form->addRow(label(body, "lblEditorFontSize", QStringLiteral("Editor font size:"),
                       udEditorFontSize),
                 udEditorFontSize);
    edtScriptReadFileExtensions = Named(new QLineEdit(body), "edtScriptReadFileExtensions");
    column->addLayout(form);
    chkScrollPastEndOfLine =
        checkBox(body, "chkScrollPastEndOfLine", QStringLiteral("Scroll past end of line"));
    chkCodeSuggestions =
        checkBox(body, "chkCodeSuggestions", QStringLiteral("Show code suggestions popup"));
    column->addWidget(chkScrollPastEndOfLine);
    column->addWidget(chkCodeSuggestions);
    column->addWidget(label(body, "lblScriptReadFileExtensions",
                            QStringLiteral("Allowed extensions for reading content from files:"),
                            edtScriptReadFileExtensions));
    column->addWidget(edtScriptReadFileExtensions);
    chkScriptAskBeforeLoad =
        checkBox(body, "chkScriptAskBeforeLoad",
                 QStringLiteral("Confirmation when loading script from method list file"));
    chkScriptStrictMode = checkBox(body, "chkScriptStrictMode", QStringLiteral("Always use strict mode"));
    column->addWidget(chkScriptAskBeforeLoad);
    column->addWidget(chkScriptStrictMode);
    column->addStretch(1);
}

// This page does not use pageColumn, because the tree scrolls by itself and takes all the spare
// height. Its rows are filled by fillShortcutList, not here.
void TSettings::buildShortcutsPage(QWidget* page)
{
    auto* column = new QVBoxLayout(page);
    lstCommandPalette = Named(new QTreeWidget(page), "lstCommandPalette");
    lstCommandPalette->setColumnCount(2);
    lstCommandPalette->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Shortcut")});
    lstCommandPalette->setRootIsDecorated(false);
    lstCommandPalette->setSelectionMode(QAbstractItemView::SingleSelection);
    lstCommandPalette->setSelectionBehavior(QAbstractItemView::SelectRows);
    // In-place editing is off, so a double click reaches lstCommandPaletteDblClick and does not
    // open a text editor in the cell.
    lstCommandPalette->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstCommandPalette->header()->resizeSection(0, TAppGuiHelper::ScaleToScreen(300));
    column->addWidget(lstCommandPalette, 1);
    auto* row = new QHBoxLayout;
    btnCommandPaletteExport = Named(new QPushButton(QStringLiteral("Export"), page),
                                    "btnCommandPaletteExport");
    btnCommandPaletteExport->setAutoDefault(false);
    row->addWidget(btnCommandPaletteExport);
    row->addStretch(1);
    column->addLayout(row);
}

// Does the work that has to wait until the caller has set its members, since the constructor may
// run before Commands and QuitWithoutSaving are assigned.
void TSettings::showEvent(QShowEvent* event)
{
    TAppGuiHelper::AdjustButtonSizes(*this);
    TAppGuiHelper::PlaceDialogButtons(btnOK, btnCancel);
    // Fills the list only while it is still empty. Refilling on each show would overwrite shortcut
    // edits already held in rows_.
    if (rows_.empty() && !Commands.empty())
        fillShortcutList();
    // Clearing the settings ends with the program quitting, so the button is offered only when a
    // way to quit has been supplied.
    btnClearSettings->setEnabled(static_cast<bool>(QuitWithoutSaving));
    QDialog::showEvent(event);
}

// Fills the window from the given config, which is either the live one or a fresh TConfig from
// btnSetDefaultClick. Nothing is written back. It also remembers what the controls cannot tell
// later: the language list, whether portable mode is allowed, and the registration state that
// applyRegistration compares with.
void TSettings::Load(TConfig& config)
{
    const TSettingsSeams& seams = SettingsSeams();
    // Facts about this computer and installation are gathered here, apart from the config values,
    // and LoadSettingsForm combines the two.
    TSettingsMachineState machine;
    machine.languages = TLang::GetLanguageListCached();
    machine.portableAllowed = config.PortableModeAllowed();
    // 0 stands for the personal folder and 1 for the program folder, as in switchSettingsFolder.
    // Without portable mode the location is not asked for and 0 is used.
    machine.dataLocation = machine.portableAllowed ? config.GetDataLocation() : 0;
    machine.contextMenuRegistered =
        seams.isContextMenuRegistered ? seams.isContextMenuRegistered() : false;
    machine.fileAssociated = seams.isFileAssociated ? seams.isFileAssociated() : false;
    const TSettingsFormState state = LoadSettingsForm(config, machine);
    languages_ = state.languages;
    portableAllowed_ = state.portableAllowed;
    // These two are the baseline for OK: a box that still has this value then causes no
    // registration call.
    contextMenuWasRegistered_ = state.explorerContextMenu;
    associationWasSet_ = state.fileAssociation;
    SetState(state);
    fillShortcutList();
}

// Writes a complete state into the controls and is the counterpart of State. A new setting needs a
// line in both; if it is missing here, OK would pass on whatever the control happened to show.
void TSettings::SetState(const TSettingsFormState& s)
{
    // Without clearing, a second Load, as after Default, would list each language twice. The index
    // is set afterwards, when the entries it refers to exist.
    cbLanguage->clear();
    for (const TLanguage& language : s.languages)
        cbLanguage->addItem(toQString(language.name));
    cbLanguage->setCurrentIndex(s.language);
    // The group stays visible even without portable mode, because it also holds the buttons for
    // opening the folder and clearing the settings. Only the choice between the two folders is
    // hidden.
    pnlSettingsFolder->setVisible(true);
    rbPersonalFolder->setVisible(s.portableAllowed);
    rbProgramFolder->setVisible(s.portableAllowed);
    (s.programFolder ? rbProgramFolder : rbPersonalFolder)->setChecked(true);
    chkExplorerContextMenu->setChecked(s.explorerContextMenu);
    chkNmwrFileAssociation->setChecked(s.fileAssociation);
    const TSettingsSeams& seams = SettingsSeams();
    // Without a function to change the registration the box is greyed out, but it still shows the
    // state that was found.
    chkExplorerContextMenu->setEnabled(static_cast<bool>(seams.setContextMenuRegistered));
    chkNmwrFileAssociation->setEnabled(static_cast<bool>(seams.setFileAssociated));

    chkShowGrid->setChecked(s.showGrid);
    chkShowHelpGettingStarted->setChecked(s.showHelpGettingStarted);
    mniCheckForUpdatesAtStart->setChecked(s.checkForUpdatesAtStart);
    chkShowMethodButtonBar->setChecked(s.showMethodButtonBar);
    chkStartButtonLeft->setChecked(s.startButtonLeft);
    chkDragDropSort->setChecked(s.dragDropSort);
    cbMenuPosition->setCurrentIndex(s.menuPosition);
    cbMenuSizing->setCurrentIndex(s.menuSizing);
    chkMenuGroupNames->setChecked(s.menuGroupNames);
    cbColorMode->setCurrentIndex(s.colorMode);
    chkGridStripes->setChecked(s.gridStripes);
    cbMethodDescription->setCurrentIndex(s.methodDescription);
    cbDefaultMethodConfiguration->setCurrentIndex(s.defaultMethodConfiguration);
    for (std::size_t i = 0; i < cbPanelPosition.size(); ++i)
        cbPanelPosition[i]->setCurrentIndex(s.panelPositions[i]);

    edtWordSeparator->setText(toQString(s.wordSeparators));
    edtReplaceWith->setText(toQString(s.replaceWith));
    chkDisableReplaceWith->setChecked(s.disableReplaceWith);
    cbAddFilesAtEnd->setCurrentIndex(s.addFilesAtEnd);
    chkCheckedAffectsIncNr->setChecked(s.checkedAffectsIncNr);
    chkUseZeroPadding->setChecked(s.useZeroPadding);
    edtTitleCaseExceptions->setText(toQString(s.titleCaseExceptions));
    edtItemLimit->setText(toQString(s.itemLimit));
    chkSkipPreRenaming->setChecked(s.skipPreRenaming);
    chkExtensionChangeWarning->setChecked(s.extensionChangeWarning);
    chkPreserveTimestamps->setChecked(s.preserveTimestamps);

    cbEXIFFieldForImageDate->setCurrentIndex(s.imageDateField);
    chkDontAnalyzeImage->setChecked(s.dontAnalyzeImage);
    chkDontAnalyzeMusic->setChecked(s.dontAnalyzeMusic);
    chkDontAnalyzeVideo->setChecked(s.dontAnalyzeVideo);
    chkDontAnalyzeDocument->setChecked(s.dontAnalyzeDocument);
    edtGpsPopulationMinimum->setText(toQString(s.gpsPopulationMinimum));

    udTabIndentSize->setValue(s.tabIndentSize);
    chkScrollPastEndOfLine->setChecked(s.scrollPastEndOfLine);
    udEditorFontSize->setValue(s.editorFontSize);
    chkCodeSuggestions->setChecked(s.codeSuggestions);
    edtScriptReadFileExtensions->setText(toQString(s.scriptReadFileExtensions));
    chkScriptAskBeforeLoad->setChecked(s.scriptAskBeforeLoad);
    chkScriptStrictMode->setChecked(s.scriptStrictMode);
    // Called directly because setCurrentIndex and setChecked send no signal when the value is
    // already the same. The enabled states of the dependent controls are thus right after any
    // load.
    cbMenuSizingChange();
    chkDisableReplaceWithChange();
}

// Collects the controls into a new state and changes nothing. Greyed-out controls are read as
// well, so a replacement character or a group name choice survives while its control is disabled.
TSettingsFormState TSettings::State() const
{
    TSettingsFormState s;
    // The list and the portable flag come from the last Load, as no control holds them. The
    // language index below only has a meaning together with this list.
    s.languages = languages_;
    s.language = cbLanguage->currentIndex();
    s.portableAllowed = portableAllowed_;
    s.programFolder = rbProgramFolder->isChecked();
    s.explorerContextMenu = chkExplorerContextMenu->isChecked();
    s.fileAssociation = chkNmwrFileAssociation->isChecked();

    s.showGrid = chkShowGrid->isChecked();
    s.showHelpGettingStarted = chkShowHelpGettingStarted->isChecked();
    s.checkForUpdatesAtStart = mniCheckForUpdatesAtStart->isChecked();
    s.showMethodButtonBar = chkShowMethodButtonBar->isChecked();
    s.startButtonLeft = chkStartButtonLeft->isChecked();
    s.dragDropSort = chkDragDropSort->isChecked();
    s.menuPosition = cbMenuPosition->currentIndex();
    s.menuSizing = cbMenuSizing->currentIndex();
    s.menuGroupNames = chkMenuGroupNames->isChecked();
    s.colorMode = cbColorMode->currentIndex();
    s.gridStripes = chkGridStripes->isChecked();
    s.methodDescription = cbMethodDescription->currentIndex();
    s.defaultMethodConfiguration = cbDefaultMethodConfiguration->currentIndex();
    for (std::size_t i = 0; i < cbPanelPosition.size(); ++i)
        s.panelPositions[i] = cbPanelPosition[i]->currentIndex();

    s.wordSeparators = fromQString(edtWordSeparator->text());
    s.replaceWith = fromQString(edtReplaceWith->text());
    s.disableReplaceWith = chkDisableReplaceWith->isChecked();
    s.addFilesAtEnd = cbAddFilesAtEnd->currentIndex();
    s.checkedAffectsIncNr = chkCheckedAffectsIncNr->isChecked();
    s.useZeroPadding = chkUseZeroPadding->isChecked();
    s.titleCaseExceptions = fromQString(edtTitleCaseExceptions->text());
    s.itemLimit = fromQString(edtItemLimit->text());
    s.skipPreRenaming = chkSkipPreRenaming->isChecked();
    s.extensionChangeWarning = chkExtensionChangeWarning->isChecked();
    s.preserveTimestamps = chkPreserveTimestamps->isChecked();

    s.imageDateField = cbEXIFFieldForImageDate->currentIndex();
    s.dontAnalyzeImage = chkDontAnalyzeImage->isChecked();
    s.dontAnalyzeMusic = chkDontAnalyzeMusic->isChecked();
    s.dontAnalyzeVideo = chkDontAnalyzeVideo->isChecked();
    s.dontAnalyzeDocument = chkDontAnalyzeDocument->isChecked();
    s.gpsPopulationMinimum = fromQString(edtGpsPopulationMinimum->text());

    s.tabIndentSize = udTabIndentSize->value();
    s.scrollPastEndOfLine = chkScrollPastEndOfLine->isChecked();
    s.editorFontSize = udEditorFontSize->value();
    s.codeSuggestions = chkCodeSuggestions->isChecked();
    s.scriptReadFileExtensions = fromQString(edtScriptReadFileExtensions->text());
    s.scriptAskBeforeLoad = chkScriptAskBeforeLoad->isChecked();
    s.scriptStrictMode = chkScriptStrictMode->isChecked();
    return s;
}

// Group names can be chosen in every sizing except super compact. Only the enabled state changes;
// the check mark is kept for when another size is picked.
void TSettings::cbMenuSizingChange()
{
    chkMenuGroupNames->setEnabled(cbMenuSizing->currentIndex() !=
                                  static_cast<int>(TMenuSizingEntry::SuperCompact));
}

void TSettings::chkDisableReplaceWithChange()
{
    edtReplaceWith->setEnabled(!chkDisableReplaceWith->isChecked());
}

// Takes a fresh copy of Commands and rebuilds the tree from it, which discards edits made in rows_
// since the last fill. Row n of the tree is rows_[n], and lstCommandPaletteDblClick depends on
// that match.
void TSettings::fillShortcutList()
{
    rows_ = Commands;
    // Deletes the old items, which the tree owns. Each new item below adds itself to the tree
    // through its constructor, so no pointer needs to be kept.
    lstCommandPalette->clear();
    for (const TCommandCopy& row : rows_)
        new QTreeWidgetItem(lstCommandPalette,
                            {toQString(row.Name), ShortcutText(row.Shortcut)});
    // The window hands its commands over; without them there is nothing to edit or export.
    lstCommandPalette->setEnabled(!rows_.empty());
    btnCommandPaletteExport->setEnabled(!rows_.empty());
}

// Carries out the whole OK sequence. Invalid word separators stop it before shortcuts, saving or
// registration are touched, and the window stays open for a correction. Later failures are
// reported but do not keep the window open.
void TSettings::btnOKClick()
{
    TConfig& config = Config();
    const TSettingsFormState state = State();
    const TSettingsApplyResult result = ApplySettingsForm(state, config);
    if (result.invalidWordSeparators) {
        ShowErrorMessage(this, rs("lang.msg_error_wordseparatorsinvalid"));
        return;
    }
    if (result.languageChanged)
        ShowInfoMessage(this, rs("lang.msg_info_languagechange"));
    if (result.colorModeChanged)
        ShowInfoMessage(this, rs("lang.msg_info_colormodechange"));
    // The shortcuts take effect in the running program first and are then stored in the config.
    // Both must happen before Save, or the saved settings would lack the new shortcuts.
    for (const TCommandCopy& row : rows_)
        if (row.Apply)
            row.Apply(row.Shortcut);
    if (StoreShortcuts)
        StoreShortcuts(config);
    // A failed save is shown and the sequence goes on: the settings already applied stay in force
    // for this session.
    try {
        config.Save();
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
    }
    // Comes after Save, so the settings are saved while the old location is still in force and the
    // folder copy starts from there. Without portable mode the radio buttons are hidden and there
    // is nothing to switch.
    if (portableAllowed_)
        switchSettingsFolder();
    applyRegistration();
    accept();
}

// Changes the data location when the chosen radio button differs from it. For example, location 0
// with the program folder chosen gives 1 and goes on, while 0 with the personal folder returns
// early.
void TSettings::switchSettingsFolder()
{
    TConfig& config = Config();
    const std::int32_t location = config.GetDataLocation();
    const std::int32_t chosen = rbProgramFolder->isChecked() ? 1 : 0;
    if (!rbProgramFolder->isChecked() && !rbPersonalFolder->isChecked())
        return;
    if (chosen == location)
        return;
    try {
        // The old path has to be read before the location changes and the cache is cleared,
        // because it is the source of the copy.
        const std::string previous = GetAppPath(TAppPathKind::apkDataFolder);
        config.SetDataLocation(chosen);
        // The location is already set when the question appears, so answering No declines only the
        // copying of the existing settings, not the switch.
        if (!AskYesNo(this, rs("lang.msg_confirm_copysettingsfolder")))
            return;
        // GetAppPath is asked for the same folder a second time, and the cache must be dropped in
        // between for it to work out the new path.
        ClearDataFolderCache();
        const std::string next = GetAppPath(TAppPathKind::apkDataFolder);
        CopyFolderTree(previous, next);
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
    }
}

// Calls a setter only when its box differs from what Load found: from off to on gives set(true),
// and an unchanged box causes no call. The exception is caught for each box, so a failure with the
// context menu does not prevent the file association from being tried.
void TSettings::applyRegistration()
{
    const TSettingsSeams& seams = SettingsSeams();
    // Per-user registration needs no elevation: it runs here and says when it failed.
    const auto apply = [this](bool now, bool was, const std::function<void(bool)>& set) {
        if (now == was || !set)
            return;
        try {
            set(now);
        } catch (const std::exception& e) {
            ShowErrorMessage(this, ExceptionMessageText(e.what()));
        }
    };
    apply(chkExplorerContextMenu->isChecked(), contextMenuWasRegistered_,
          seams.setContextMenuRegistered);
    apply(chkNmwrFileAssociation->isChecked(), associationWasSet_, seams.setFileAssociated);
}

// Shows default values in the controls only. The live config is not touched until OK is pressed,
// so Cancel still brings back nothing but the old settings.
void TSettings::btnSetDefaultClick()
{
    if (!AskYesNo(this, rs("lang.msg_confirm_revertsettings")))
        return;
    TConfig defaults;
    Load(defaults);
}

// If StartClearSettings fails, the message is shown and the window stays open with the program
// running. Otherwise the form is dropped through reject, so none of its values are applied, and
// the program is told to quit.
void TSettings::btnClearSettingsClick()
{
    if (!AskYesNo(this, rs("lang.msg_confirm_clearsettings")))
        return;
    try {
        // From here on nothing of this process saves settings; the verb waits until this window
        // has gone, deletes them and starts the program again.
        StartClearSettings();
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
        return;
    }
    reject();
    if (QuitWithoutSaving)
        QuitWithoutSaving();
}

// Opens the folder of the radio button that is checked at the moment, which can differ from the
// one in use until OK is pressed.
void TSettings::btnOpenSettingsFolderClick()
{
    if (!rbPersonalFolder->isChecked() && !rbProgramFolder->isChecked())
        return;
    const std::string folder = GetDataFolder(rbProgramFolder->isChecked() ? 1 : 0);
    if (SettingsSeams().openFolder)
        SettingsSeams().openFolder(folder);
}

// Lets the user edit the shortcut of the current row. The result goes into rows_ and the visible
// cell only; the command itself changes when OK calls Apply, so Cancel drops the edit.
void TSettings::lstCommandPaletteDblClick()
{
    QTreeWidgetItem* item = lstCommandPalette->currentItem();
    if (item == nullptr || !EditShortcut)
        return;
    const int index = lstCommandPalette->indexOfTopLevelItem(item);
    // indexOfTopLevelItem gives -1 for an item it does not know, and the upper check keeps the
    // index inside rows_ before it is used.
    if (index < 0 || index >= static_cast<int>(rows_.size()))
        return;
    TCommandCopy& row = rows_[static_cast<std::size_t>(index)];
    // An empty optional means that the edit was given up and the row stays as it was. Any value,
    // including 0, is taken as the new shortcut.
    const std::optional<std::uint16_t> edited =
        EditShortcut(this, row.Name, row.Shortcut, row.DefaultShortcut);
    if (!edited)
        return;
    row.Shortcut = *edited;
    item->setText(1, ShortcutText(row.Shortcut));
}

// Asks for the file first and then for the CSV options; cancelling either one ends the export
// before anything is written.
void TSettings::btnCommandPaletteExportClick()
{
    QFileDialog dlgSaveCSV(this);
    dlgSaveCSV.setObjectName(QStringLiteral("dlgSaveCSV"));
    dlgSaveCSV.setAcceptMode(QFileDialog::AcceptSave);
    // Added when the typed name has no extension, so "keys" is saved as "keys.csv".
    dlgSaveCSV.setDefaultSuffix(QStringLiteral("csv"));
    dlgSaveCSV.setNameFilter(QStringLiteral("CSV File (.csv) (*.csv)"));
    if (ExecDialog(dlgSaveCSV) != QDialog::Accepted || dlgSaveCSV.selectedFiles().isEmpty())
        return;
    const std::string fileName = fromQString(dlgSaveCSV.selectedFiles().constFirst());
    TfrmCSVSettings options(this);
    if (ExecDialog(options) != QDialog::Accepted)
        return;
    const std::string quote = options.GetQuote();
    try {
        // An empty quote text is passed as a zero character, since reading quote[0] as a quote
        // mark would have no meaning there. Of a longer text only the first byte is used.
        ExportShortcuts(fileName, options.GetSeparator(), quote.empty() ? '\0' : quote[0],
                        options.GetQuoteAll(), options.GetHeader(), options.GetEncoding());
    } catch (const std::exception& e) {
        ShowErrorMessage(this, toQString(e.what()));
    }
}

// Writes rows_ and not Commands, so shortcuts edited in this window are exported even before OK.
// Errors are not handled here: btnCommandPaletteExportClick catches and shows them.
void TSettings::ExportShortcuts(const std::string& fileName, char separator, char quoteChar,
                                bool quoteAll, bool header, int encoding) const
{
    std::string text;
    for (const std::vector<std::string>& line : ShortcutCsvLines(rows_, header)) {
        text += TExportList::JoinCsvLine(line, separator, quoteChar, quoteAll);
        // Each line ends with CR LF, the last one too, whatever the platform.
        text += "\r\n";
    }
    // The text is put together in full and encoded in one go, so the file is written only after
    // every line has been built.
    writeWholeFileReplacing(fileName, CsvEncodeText(text, encoding));
}

// OK, Cancel and the window's close button all end here through accept or reject, which makes it
// the one place to save size and position. They are saved before QDialog::done hides the window.
void TSettings::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    QDialog::done(result);
}

} // namespace nmw
