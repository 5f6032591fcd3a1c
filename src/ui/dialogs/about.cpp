/*
 * Builds the About dialog and the language chooser in code. About shows the program name with its
 * version and two links that go through one click handler, and it restores its placement when
 * built and saves it when destroyed. The chooser fills its box from the cached language list and,
 * on OK, uses the chosen row as an index into that same list, so rows and list entries must keep
 * the same order.
 */
#include "ui/dialogs/about.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/app_info.h"
#include "app/config.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "app/value_format.h"
#include "app/web_request.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// The label shows address but links to page, and the click handler passes only page to
// OpenWebPage. The forum label shows the site followed by "/forum_show" and hands over just
// "/forum_show".
QLabel* linkLabel(QWidget* parent, const char* name, const QString& address, const char* page)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::RichText);
    // The colour is read once, while the label is built, and written into its HTML, so a later
    // theme change does not reach an existing label.
    const QColor colour = TAppGuiHelper::Theme().IsDarkTheme
                              ? parent->palette().color(QPalette::WindowText)
                              : QColor(Qt::blue);
    // One arg call with three values fills the places in a single pass, so a percent sign in an
    // inserted text is not taken for a place mark. The address is escaped because the label reads
    // its text as HTML.
    label->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
                       .arg(QString::fromLatin1(page), colour.name(), address.toHtmlEscaped()));
    label->setCursor(Qt::PointingHandCursor);
    // An address, no caption.
    label->setProperty("nmwNoTranslation", true);
    // QLabel emits linkActivated only while it does not open external links itself, which is its
    // default. With the label as context, the connection ends together with it.
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString& link) { TAppGuiHelper::OpenWebPage(fromQString(link)); });
    return label;
}

} // namespace

TAbout::TAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAbout"));
    setWindowTitle(QStringLiteral("About"));
    const QString site = toQString(ProductWebsiteAddress(Config().mainWebsite));
    auto* layout = new QGridLayout(this);
    lblProgramName = new QLabel(this);
    lblProgramName->setObjectName(QStringLiteral("lblProgramName"));
    QFont bold = lblProgramName->font();
    bold.setBold(true);
    // Relative to the dialog's own font: 10 points become 13.
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    lblProgramName->setFont(bold);
    // A portable configuration adds "p" straight after the version, without a space.
    lblProgramName->setText(toQString(std::string(kAppTitle) + " " + FormatVersion(kAppVersion) +
                                      (Config().IsPortable() ? "p" : "")));
    layout->addWidget(lblProgramName, 0, 0);
    lblWebsiteLink = linkLabel(this, "lblWebsiteLink", site, "/");
    layout->addWidget(lblWebsiteLink, 0, 1, Qt::AlignRight | Qt::AlignTop);
    auto* notice = new QLabel(QStringLiteral("A batch renamer for files and folders."), this);
    layout->addWidget(notice, 1, 0, 1, 2);
    lblMessage = new QLabel(
        QStringLiteral("Comments, bugs, ways of improvements etc. are very welcome."), this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setWordWrap(true);
    layout->addWidget(lblMessage, 2, 0, 1, 2);
    auto* forum = new QHBoxLayout;
    lblForumText = new QLabel(QStringLiteral("Also check out the forum"), this);
    lblForumText->setObjectName(QStringLiteral("lblForumText"));
    lblForumLink =
        linkLabel(this, "lblForumLink", site + QStringLiteral("/forum_show"), "/forum_show");
    forum->addWidget(lblForumText);
    forum->addWidget(lblForumLink);
    forum->addStretch(1);
    layout->addLayout(forum, 3, 0, 1, 2);
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    // As the default button, Close also answers Return.
    btnClose->setDefault(true);
    layout->addWidget(btnClose, 4, 1, Qt::AlignRight);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    setFixedSize(TAppGuiHelper::ScaleToScreen(522), TAppGuiHelper::ScaleToScreen(199));
    TAppGuiHelper::RestoreFormPlacement(*this);
}

TAbout::~TAbout()
{
    // Saving here covers whichever way the dialog was closed; the QDialog part still exists while
    // this body runs.
    TAppGuiHelper::SaveFormPlacement(*this);
}

TSelectLanguage::TSelectLanguage(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSelectLanguage"));
    setWindowTitle(QStringLiteral("Select Language"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Language:"), this));
    cbLanguage = new QComboBox(this);
    cbLanguage->setObjectName(QStringLiteral("cbLanguage"));
    const std::vector<TLanguage>& languages = TLang::GetLanguageListCached();
    for (const TLanguage& language : languages)
        cbLanguage->addItem(toQString(language.name));
    // The index is computed on the list that filled the box, so it is also the row to select.
    cbLanguage->setCurrentIndex(InitialLanguageIndex(languages, Config().language));
    layout->addWidget(cbLanguage);
    TAppGuiHelper::AddOkCancelRow(*this, *layout, btnOK, btnCancel);
}

void TSelectLanguage::accept()
{
    // An empty box reports -1. That, or an index past the end of the list, passes a null pointer
    // instead of an entry.
    const int index = cbLanguage->currentIndex();
    const std::vector<TLanguage>& list = TLang::GetLanguageListCached();
    AcceptLanguageChoice(index >= 0 && index < static_cast<int>(list.size())
                             ? &list[static_cast<std::size_t>(index)]
                             : nullptr,
                         Config());
    QDialog::accept();
}

} // namespace nmw
