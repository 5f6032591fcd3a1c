/*
 * Walks the widget tree of a form, hands every text it finds to a visitor together with a context,
 * a path and a setter, and so serves both translating and listing. visitTree() goes down the
 * widgets, visitWidget() picks the texts of one widget by its type, and visitText() drops those
 * without letters. TranslateForm() looks each text up and calls the setter; ForEachFormText() only
 * reports. The language last applied is kept as a property on the form, and the event filter
 * compares it with the current one on each show. SetUiLanguage() changes the language first and
 * then translates the top-level forms.
 */
#include "ui/form_translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <QTranslator>
#include <QTreeView>
#include <QTreeWidget>

#include <memory>

#include "app/app_paths.h"
#include "app/lang.h"
#include "app/platform/qt_text.h"
#include "ui/application_filter.h"

namespace nmw {

namespace {

// The language a form was last translated to, kept on the form itself.
constexpr const char* kFormLanguageProperty = "nmwFormLanguage";
// The name given by MarkAsForm(); FormName() reads it before it looks at the object name.
constexpr const char* kFormNameProperty = "nmwFormName";

bool hasLetter(const QString& text)
{
    for (const QChar c : text)
        if (c.isLetter())
            return true;
    return false;
}

// One text of a widget: where it is, what it says, and how to replace it.
using TTextVisitor = std::function<void(const QString& context, const QString& path,
                                        const QString& text,
                                        const std::function<void(const QString&)>& set)>;

// Texts without a letter, such as "..." or "10", never reach a visitor, so they are neither looked
// up nor listed.
void visitText(const TTextVisitor& visit, const QString& context, const QString& path,
               const QString& text, const std::function<void(const QString&)>& set)
{
    if (!text.isEmpty() && hasLetter(text))
        visit(context, path, text, set);
}

void visitMenu(QMenu& menu, const QString& context, const QString& path, const TTextVisitor& visit)
{
    int n = 0;
    for (QAction* action : menu.actions()) {
        const QString actionPath =
            path + QStringLiteral("/") +
            (action->objectName().isEmpty() ? QStringLiteral("#a%1").arg(n) : action->objectName());
        // Counted before the skips below, so separators and submenus use up numbers too: with a
        // separator in second place, an unnamed third entry is "#a2".
        ++n;
        // A submenu is visited as the widget it is; file names of recent lists are no captions.
        if (action->isSeparator() || action->menu() != nullptr ||
            action->property("nmwNoTranslation").toBool())
            continue;
        visitText(visit, context, actionPath, action->text(),
                  [action](const QString& t) { action->setText(t); });
    }
}

// The texts of one widget (not of its children).
void visitWidget(QWidget& w, const QString& context, const QString& path, const TTextVisitor& visit)
{
    if (w.isWindow())
        visitText(visit, context, path + QStringLiteral(":windowTitle"), w.windowTitle(),
                  [&w](const QString& t) { w.setWindowTitle(t); });
    visitText(visit, context, path + QStringLiteral(":toolTip"), w.toolTip(),
              [&w](const QString& t) { w.setToolTip(t); });
    // The first type that matches decides, so the order matters: QTreeWidget is a QTreeView and
    // has to be tested before it. The setters hold plain pointers or references to the widget and
    // are meant to be called during the visit, not kept.
    if (auto* button = qobject_cast<QAbstractButton*>(&w))
        visitText(visit, context, path + QStringLiteral(":text"), button->text(),
                  [button](const QString& t) { button->setText(t); });
    else if (auto* label = qobject_cast<QLabel*>(&w))
        visitText(visit, context, path + QStringLiteral(":text"), label->text(),
                  [label](const QString& t) { label->setText(t); });
    else if (auto* group = qobject_cast<QGroupBox*>(&w))
        visitText(visit, context, path + QStringLiteral(":title"), group->title(),
                  [group](const QString& t) { group->setTitle(t); });
    else if (auto* edit = qobject_cast<QLineEdit*>(&w))
        visitText(visit, context, path + QStringLiteral(":placeholder"), edit->placeholderText(),
                  [edit](const QString& t) { edit->setPlaceholderText(t); });
    else if (auto* combo = qobject_cast<QComboBox*>(&w); combo != nullptr && !combo->isEditable())
        for (int i = 0; i < combo->count(); ++i)
            visitText(visit, context, path + QStringLiteral(":item%1").arg(i), combo->itemText(i),
                      [combo, i](const QString& t) { combo->setItemText(i, t); });
    else if (auto* menu = qobject_cast<QMenu*>(&w)) {
        visitText(visit, context, path + QStringLiteral(":title"), menu->title(),
                  [menu](const QString& t) { menu->setTitle(t); });
        visitMenu(*menu, context, path, visit);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(&w))
        for (int i = 0; i < tabs->count(); ++i)
            visitText(visit, context, path + QStringLiteral(":tab%1").arg(i), tabs->tabText(i),
                      [tabs, i](const QString& t) { tabs->setTabText(i, t); });
    else if (auto* table = qobject_cast<QTableView*>(&w); table != nullptr && table->model()) {
        // Column captions come from the model (resource strings): listed, never replaced here.
        for (int i = 0; i < table->model()->columnCount(); ++i)
            visitText(visit, context, path + QStringLiteral(":column%1").arg(i),
                      table->model()->headerData(i, Qt::Horizontal).toString(),
                      [](const QString&) {});
    } else if (auto* tree = qobject_cast<QTreeWidget*>(&w)) {
        QTreeWidgetItem* header = tree->headerItem();
        for (int i = 0; header != nullptr && i < header->columnCount(); ++i)
            visitText(visit, context, path + QStringLiteral(":header%1").arg(i), header->text(i),
                      [header, i](const QString& t) { header->setText(i, t); });
    } else if (auto* view = qobject_cast<QTreeView*>(&w);
               view != nullptr && view->model() && view->property("nmwFormHeaders").toBool()) {
        // A tree over a model of the form's own, which takes its column titles from the form.
        QAbstractItemModel* model = view->model();
        for (int i = 0; i < model->columnCount(); ++i)
            visitText(visit, context, path + QStringLiteral(":header%1").arg(i),
                      model->headerData(i, Qt::Horizontal).toString(),
                      [model, i](const QString& t) { model->setHeaderData(i, Qt::Horizontal, t); });
    }
}

// Visits the widget first, then its children in the order of the object tree. An unnamed first
// child of form "TMain" holding a button "Ok" gives the path "TMain/#0/Ok:text".
void visitTree(QWidget& w, const QString& context, const QString& path, const TTextVisitor& visit)
{
    visitWidget(w, context, path, visit);
    int n = 0;
    for (QObject* child : w.children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr)
            continue;
        const QString name = widget->objectName();
        const QString childPath =
            path + QStringLiteral("/") +
            (name.isEmpty() ? QStringLiteral("#%1").arg(n) : name);
        // Only child widgets are counted, and those skipped below count as well, so marking a
        // widget as not to be translated does not renumber its siblings.
        ++n;
        // Dialogs owned by the form are forms of their own, translated when they are shown;
        // its popup menus belong to it.
        if (widget->property("nmwNoTranslation").toBool() ||
            (widget->isWindow() && qobject_cast<QMenu*>(widget) == nullptr))
            continue;
        // A form inside a form keeps its own context.
        if (const QString form = FormName(*widget); !form.isEmpty())
            visitTree(*widget, form, childPath, visit);
        else
            visitTree(*widget, context, childPath, visit);
    }
}

// Takes the entries alone, not the menu's title or its submenus, each of which passes the event
// filter when it opens. The path serves listing only and stays empty here.
void translateMenu(QMenu& menu, const QString& context)
{
    visitMenu(menu, context, QString(),
              [](const QString& c, const QString&, const QString& text,
                 const std::function<void(const QString&)>& set) {
                  if (const auto found = FindFormText(c, text); found && *found != text)
                      set(*found);
              });
}

// Sees the show events of the application's widgets and translates at that moment, so a form needs
// no call of its own.
class TFormTranslator : public QObject
{
public:
    using QObject::QObject;

protected:
    // A filter runs before the widget gets the event, so the texts are replaced before its own
    // show handling. The event is passed on, not swallowed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A popup menu may fill its entries just before it opens: they are translated under the
        // name of the form it belongs to each time it shows.
        if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched) != nullptr) {
            auto* menu = static_cast<QMenu*>(watched);
            if (!TLang::IsEnglish() && !menu->property("nmwNoTranslation").toBool())
                for (QWidget* w = menu->parentWidget(); w != nullptr; w = w->parentWidget())
                    if (const QString form = FormName(*w); !form.isEmpty()) {
                        translateMenu(*menu, form);
                        break;
                    }
        }
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            !FormName(*static_cast<QWidget*>(watched)).isEmpty()) {
            auto* form = static_cast<QWidget*>(watched);
            // A property never set reads as an empty string, so a form not yet translated differs
            // from any language with a code. Showing a form again in the same language costs only
            // this comparison.
            if (form->property(kFormLanguageProperty).toString() !=
                toQString(TLang::CurrentLanguage()))
                TranslateForm(*form);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

bool IsFormName(const QString& name)
{
    // The size is checked first because the second character is read next. "TNmwrMain" and
    // "TfrmAbout" pass; "Table" and "T" do not.
    return name.size() > 1 && name[0] == QLatin1Char('T') &&
           (name[1].isUpper() || name.startsWith(QLatin1String("Tfrm")));
}

void MarkAsForm(QWidget& form)
{
    form.setProperty(kFormNameProperty, form.objectName());
}

void MarkAsForm(QWidget& form, const QString& name)
{
    form.setProperty(kFormNameProperty, name);
}

QString FormName(const QWidget& widget)
{
    const QVariant kept = widget.property(kFormNameProperty);
    // Validity is tested rather than emptiness: a widget marked with an empty name is no form,
    // even if its object name looks like one.
    if (kept.isValid())
        return kept.toString();
    return IsFormName(widget.objectName()) ? widget.objectName() : QString();
}

// The English text itself is the key. The form's own context comes first, so a form can word a
// shared text differently.
std::optional<QString> FindFormText(const QString& context, const QString& text)
{
    const std::string english = fromQString(text);
    if (auto found = TLang::Find(fromQString(context), english))
        return toQString(*found);
    if (auto found = TLang::Find(kSharedFormContext, english))
        return toQString(*found);
    return std::nullopt;
}

void TranslateForm(QWidget& form)
{
    const QString language = toQString(TLang::CurrentLanguage());
    const auto translate = [&language](const QString& context, const QString&, const QString& text,
                                       const std::function<void(const QString&)>& set) {
        // Without a language the walk changes nothing, but the form is still marked below. Setters
        // run only for a text that really differs, which spares needless change signals and
        // repaints.
        if (!language.isEmpty())
            if (const auto found = FindFormText(context, text); found && *found != text)
                set(*found);
    };
    const QString name = FormName(form);
    visitTree(form, name, name, translate);
    // Forms inside are done with it.
    form.setProperty(kFormLanguageProperty, language);
    for (QWidget* inner : form.findChildren<QWidget*>())
        if (!FormName(*inner).isEmpty())
            inner->setProperty(kFormLanguageProperty, language);
}

void InstallFormTranslation()
{
    InstallApplicationFilter<TFormTranslator>();
}

bool LoadQtTranslation(const std::string& code)
{
    // Installing a translator does not hand it over to Qt, so it has to live here for as long as
    // it is installed, and it is removed before it is deleted.
    static std::unique_ptr<QTranslator> loaded;
    if (loaded != nullptr) {
        QCoreApplication::removeTranslator(loaded.get());
        loaded.reset();
    }
    // The former catalogue is gone by now, so each return of false from here on leaves Qt with its
    // English texts.
    if (code.empty() || code == "en" || code.find('/') != std::string::npos)
        return false;
    // QLocale names join language and country with an underscore: "pt-BR" becomes "pt_BR". A name
    // it does not know gives the C locale, which is turned away next.
    const QLocale locale(toQString(code).replace(QLatin1Char('-'), QLatin1Char('_')));
    if (locale.language() == QLocale::C)
        return false;
    auto translator = std::make_unique<QTranslator>();
    const QString own = toQString(GetAppPath(TAppPathKind::apkLanguages));
    // The first folder with a match wins, Qt's before the program's own. For "pt_BR", load() also
    // tries the less specific "qtbase_pt".
    for (const QString& folder : {QLibraryInfo::path(QLibraryInfo::TranslationsPath), own})
        if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator.get());
            // Moving the pointer leaves the translator at the same address, so the one Qt was
            // given stays valid.
            loaded = std::move(translator);
            return true;
        }
    return false;
}

void SetUiLanguage(const std::string& code)
{
    // Has to come first: TranslateForm() takes the language and the texts from TLang.
    TLang::SetLanguage(code);
    LoadQtTranslation(code);
    // The list also holds hidden windows. Forms embedded in a window are reached by the walk
    // through it.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (!FormName(*top).isEmpty())
            TranslateForm(*top);
}

void ForEachFormText(QWidget& form, const std::function<void(const TFormText&)>& visit)
{
    const QString name = FormName(form);
    // The same walk as in TranslateForm(), so paths and order agree with it; the setter is ignored
    // and the form stays unchanged.
    visitTree(form, name, name,
              [&visit](const QString& context, const QString& path, const QString& text,
                       const std::function<void(const QString&)>&) {
                  visit(TFormText{context, path, text});
              });
}

} // namespace nmw
