// The main window's tools and help: "Settings" edits the settings and applies them, "Metadata"
// writes one field into the current list's files, and the Help button's popup opens the user
// guide, the forum, the manual update check and About.

#include "ui/main/main_window.h"

#include <exception>

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include "app/app_info.h"
#include "app/app_paths.h"
#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/resource_strings.h"
#include "app/update_check.h"
#include "app/value_format.h"
#include "items/batch_list.h"
#include "ui/dialogs/about.h"
#include "ui/dialogs/metadata_batch_form.h"
#include "ui/dialogs/settings.h"
#include "ui/focus_order.h"
#include "ui/gui_helper.h"

namespace nmw {

void TNmwrMain::buildToolsCommands()
{
    connect(mniMetadata, &QToolButton::clicked, this, [this] { mniMetadataClick(); });
    connect(mniSettings, &QToolButton::clicked, this, [this] { mniSettingsClick(); });

    PopupHelp = new QMenu(btnHelp);
    PopupHelp->setObjectName(QStringLiteral("PopupHelp"));
    const auto item = [this](const char* name, const QString& caption, void (TNmwrMain::*click)()) {
        QAction* action = PopupHelp->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [this, click] { (this->*click)(); });
        return action;
    };
    item("HelpGettingStarted", QStringLiteral("&User guide..."),
         &TNmwrMain::HelpGettingStartedClick);
    item("mniForum", QStringLiteral("Visit the online &forum..."), &TNmwrMain::mniForumClick);
    item("mniCheckNewVersion", QStringLiteral("Check for &new version..."),
         &TNmwrMain::mniCheckNewVersionClick);
    PopupHelp->addSeparator();
    item("mniAbout", QStringLiteral("&About..."), &TNmwrMain::mniAboutClick);
    btnHelp->setMenu(PopupHelp);
    btnHelp->setPopupMode(QToolButton::InstantPopup);
}

void TNmwrMain::mniSettingsClick()
{
    std::array<QString, ppCount> titles;
    titles[ppMethods] = methodsTitle_.isEmpty() ? lblMethodsTitle->text() : methodsTitle_;
    // The side panels' titles, where the window has those panels.
    const char* titleLabels[] = {"lblFileInfoPanelTitle", "lblPreviewPanelTitle",
                                 "lblFolderPanelTitle", "lbFolderWatchTitle"};
    for (int i = ppFileInfo; i < ppCount; ++i)
        if (const auto* title = findChild<QLabel*>(QString::fromLatin1(titleLabels[i - 1])))
            titles[static_cast<std::size_t>(i)] = title->text();
    TSettings dialog(this, titles);
    prepareShortcutPage(dialog);
    dialog.QuitWithoutSaving = [this] {
        // The clearsettings verb removes the settings; nothing may write them back.
        stateSaved_ = true;
        close();
    };
    if (ExecDialog(dialog) != QDialog::Accepted)
        return;
    TAppGuiHelper::FillBatchModeCombo(*cbBatchMode);
    ApplySettings();
    // Every item is read again (the media settings may have changed) and previewed, also with
    // the automatic test off.
    RefreshItemFacts();
}

void TNmwrMain::mniMetadataClick()
{
    if (CurrentList->Count() == 0) {
        ShowErrorMessage(this, toQString(ResourceString("lang.msg_error_listisempty")));
        return;
    }
    if (CurrentList->Count() > kMaxMetadataItems) {
        ShowErrorMessage(this, FormatResource("lang.msg_error_maximumitemcapacity",
                                              {QString::number(kMaxMetadataItems)}));
        return;
    }
    // The dialog asks which extensions ExifTool writes: the lists must have arrived.
    if (capabilityThread_ != nullptr)
        capabilityThread_->wait();
    TMetaDataBatchForm form(this);
    form.Items = CurrentList;
    ExecDialog(form);
}

void TNmwrMain::HelpGettingStartedClick()
{
    TAppGuiHelper::OpenUserGuide("gettingstarted");
}

// The bar under the list that points a new user to the guide until they turn it off; adding
// items hides it for the rest of the run.
void TNmwrMain::buildGettingStartedBar(QWidget* area, QBoxLayout* layout)
{
    pnlHelpGettingStarted = new QWidget(area);
    pnlHelpGettingStarted->setObjectName(QStringLiteral("pnlHelpGettingStarted"));
    auto* barLayout = new QHBoxLayout(pnlHelpGettingStarted);
    barLayout->setContentsMargins(4, 2, 4, 2);
    btnHelpGettingStarted =
        new TFlatButton(QStringLiteral("Need help getting started?"), pnlHelpGettingStarted);
    btnHelpGettingStarted->setObjectName(QStringLiteral("btnHelpGettingStarted"));
    btnHelpGettingStarted->setCursor(Qt::PointingHandCursor);
    TAppGuiHelper::SetButtonGlyph(*btnHelpGettingStarted, "help-browser");
    chkHelpGettingStartedFilesSkip =
        new QCheckBox(QStringLiteral("Don't show this again"), pnlHelpGettingStarted);
    chkHelpGettingStartedFilesSkip->setObjectName(QStringLiteral("chkHelpGettingStartedFilesSkip"));
    barLayout->addWidget(btnHelpGettingStarted);
    barLayout->addWidget(chkHelpGettingStartedFilesSkip);
    barLayout->addStretch(1);
    layout->addWidget(pnlHelpGettingStarted);
    connect(btnHelpGettingStarted, &QPushButton::clicked, this,
            [this] { HelpGettingStartedClick(); });
    connect(chkHelpGettingStartedFilesSkip, &QCheckBox::toggled, this, [this](bool checked) {
        if (checked)
            chkHelpGettingStartedSkipClick();
    });
}

// On a light theme the bars stand out with a pale fill of their own and blue links; on a dark
// one a light fill would glare, so they take the window's colour and their links are white.
void TNmwrMain::ApplyNoticeBarColors()
{
    const bool dark = TAppGuiHelper::Theme().IsDarkTheme;
    const QColor link = dark ? QColor(Qt::white) : QColor(0x00, 0x00, 0xFF);
    for (QWidget* bar : {pnlHelpGettingStarted, pnlUpgrade}) {
        QPalette palette = QApplication::palette();
        if (!dark)
            palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
        // The getting-started link is a flat button; the update bar's links are label links.
        palette.setColor(QPalette::ButtonText, link);
        palette.setColor(QPalette::Link, link);
        bar->setPalette(palette);
        bar->setAutoFillBackground(!dark);
    }
}

void TNmwrMain::chkHelpGettingStartedSkipClick()
{
    Config().mainHelpgettingstarted = false;
    Config().Save();
    pnlHelpGettingStarted->hide();
}

void TNmwrMain::mniForumClick()
{
    TAppGuiHelper::OpenWebPage("/forum_show");
}

void TNmwrMain::mniCheckNewVersionClick()
{
    // Asked for by the user, so it runs at once and the window waits for the answer (the web
    // layer's time-outs bound the wait). It leaves the automatic check's state file alone.
    // The id is made as the automatic check makes it, also when that check is off.
    if (ClientId.empty()) {
        try {
            const std::string path = GetAppPath(TAppPathKind::apkUpdateStateFile);
            TUpdateState state = TUpdateState::Load(path);
            ClientId = TUpdateState::EnsureClientId(path, state);
        } catch (const std::exception&) {
            // An id that cannot be kept is made again next time; the check still runs.
        }
    }
    TUpdater updater;
    updater.ClientId = ClientId;
    bool available = false;
    try {
        available = updater.CheckForUpdateOrThrow();
    } catch (const std::exception&) {
        ShowErrorMessage(this, toQString(ResourceString("lang.msg_error_checkupdates")));
        return;
    }
    if (!available) {
        ShowInfoMessage(this, toQString(ResourceString("lang.msg_info_nonewversion")));
        return;
    }
    if (AskYesNo(this, FormatResource("lang.msg_info_newversion",
                                      {toQString(FormatVersion(kAppVersion)),
                                       toQString(updater.NewVersion)})))
        TAppGuiHelper::OpenWebPage("/download");
}

void TNmwrMain::mniAboutClick()
{
    TAbout about(this);
    ExecDialog(about);
}

} // namespace nmw
