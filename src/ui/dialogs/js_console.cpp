/*
 * Builds a read-only log viewer and refills it from two sources: the global script run state when
 * no filter is chosen, otherwise the items reached through Items. The constructor restores the
 * last filter from the configuration, and done() writes it back. Refresh() is the one place that
 * reads the filter controls and fills the editor. Showing the dialog or choosing another filter
 * calls it at once, while edits to the match fields go through timerChange.
 */
#include "ui/dialogs/js_console.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/config.h"
#include "app/platform/qt_text.h"
#include "app/platform/unicode_case.h"
#include "app/regex.h"
#include "app/resource_strings.h"
#include "items/batch_list.h"
#include "items/ren_info.h"
#include "methods/script/script_quickjs.h"
#include "ui/code_editor.h"
#include "ui/form_translation.h"
#include "ui/gui_helper.h"

namespace nmw {

namespace {

// The values are the row indexes of cbFilter and are also what the configuration stores, so the
// order must match the captions added in the constructor. Refresh() also relies on the order:
// everything above fEverything needs a match field, and everything above fItemNumber uses the text
// one.
enum TFilter { fEverything = 0, fItemNumber = 1, fNameMatch = 2, fNameRegex = 3 };

// Limits both the number field and the value restored from the configuration; an item at a higher
// position cannot be picked by number.
constexpr int kMaxMatchNumber = 27008;

} // namespace

TfrmJSConsole::TfrmJSConsole(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmJSConsole"));
    // The object name is also the key of the stored placement; the captions are looked up
    // under the class name.
    MarkAsForm(*this, QStringLiteral("TfrmJSConsole"));
    setWindowTitle(QStringLiteral("JS Console"));
    resize(700, 500);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("pnlTop"));
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Filter:"), top));
    cbFilter = new QComboBox(top);
    cbFilter->setObjectName(QStringLiteral("cbFilter"));
    row->addWidget(cbFilter);
    lblMatch = new QLabel(QStringLiteral("Match:"), top);
    lblMatch->setObjectName(QStringLiteral("lblMatch"));
    row->addWidget(lblMatch);
    // The number field takes the place of the text field: only one of them shows.
    edtMatch = new QLineEdit(top);
    edtMatch->setObjectName(QStringLiteral("edtMatch"));
    row->addWidget(edtMatch, 1);
    edtMatchNumber = new QSpinBox(top);
    edtMatchNumber->setObjectName(QStringLiteral("edtMatchNumber"));
    edtMatchNumber->setRange(1, kMaxMatchNumber);
    row->addWidget(edtMatchNumber);
    row->addSpacing(12);
    lblDesc = new QLabel(top);
    lblDesc->setObjectName(QStringLiteral("lblDesc"));
    row->addWidget(lblDesc, 1);
    layout->addWidget(top);

    Editor = new TCodeEditor(this);
    Editor->setObjectName(QStringLiteral("Editor"));
    TCodeEditorSetup::SetupCodeEditor(*Editor, false, false);
    Editor->setReadOnly(true);
    // Hides the caret, since nothing can be typed here.
    Editor->setCaretWidth(0);
    layout->addWidget(Editor, 1);

    timerChange = new QTimer(this);
    timerChange->setObjectName(QStringLiteral("timerChange"));
    timerChange->setInterval(500);
    timerChange->setSingleShot(true);

    for (const char* name : {"lang.jsconsolefiltereverything", "lang.jsconsolefilteritemnumber",
                             "lang.jsconsolefilterfilenamematch",
                             "lang.jsconsolefilterfilenameregexmatch"})
        cbFilter->addItem(toQString(ResourceString(name)));
    const TConfig& config = Config();
    const int filter = config.jsconsoleFilterIndex;
    // A stored index without a row falls back to the first filter: with four rows, 3 is kept, but
    // 4 or -1 gives 0.
    cbFilter->setCurrentIndex(filter >= 0 && filter < cbFilter->count() ? filter : 0);
    edtMatch->setText(toQString(config.jsconsoleFilterMatch));
    edtMatchNumber->setValue(std::clamp(config.jsconsoleFilterMatchindex, 1, kMaxMatchNumber));

    // Connected only after the stored values are in place, so restoring them neither refreshes nor
    // starts the timer. Starting a running timer restarts its interval, which turns a burst of
    // edits into one refresh.
    connect(cbFilter, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(timerChange, &QTimer::timeout, this, [this] { Refresh(); });
    connect(edtMatch, &QLineEdit::textChanged, this, [this] { timerChange->start(); });
    connect(edtMatchNumber, &QSpinBox::valueChanged, this, [this] { timerChange->start(); });
    TAppGuiHelper::RestoreFormPlacement(*this);
}

// Items is set after construction, so the first fill has to wait until the dialog is shown.
void TfrmJSConsole::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    Refresh();
}

void TfrmJSConsole::Refresh()
{
    // A refresh still pending from typing would only repeat this one.
    timerChange->stop();
    const int f = cbFilter->currentIndex();
    lblMatch->setVisible(f > fEverything);
    edtMatch->setVisible(f > fItemNumber);
    edtMatchNumber->setVisible(f == fItemNumber);
    lblDesc->clear();
    lblDesc->setVisible(f > fEverything);

    QString text;
    const auto addBlock = [&](const std::string& block) {
        text += toQString(block);
        text += QStringLiteral("\r\n");
    };
    if (f == fEverything) {
        const TScriptRunState& state = ScriptRunState();
        if (!state.ErrorText.empty())
            addBlock(state.ErrorText);
        // The pointer may be null, in which case only the error text, if there is one, is shown.
        if (state.LogLines)
            for (const std::string& line : *state.LogLines)
                addBlock(line);
        Editor->setText(text);
        return;
    }

    const std::string match = fromQString(edtMatch->text());
    const std::string lowerMatch = utf8Lower(match);
    TRegex regex;
    // An empty expression is not compiled; the loop below then counts no item as a hit.
    if (f == fNameRegex && !match.empty()) {
        regex = TRegex(match, TRegexOptions{.caseInsensitive = true});
        try {
            regex.compile();
        } catch (const TRegexError& e) {
            // A half-typed expression is normal while typing: say so beside the field and keep
            // the log shown, rather than an error box at every pause.
            lblDesc->setText(toQString(e.what()));
            return;
        }
    }
    int matches = 0;
    const std::size_t count = Items != nullptr ? Items->Count() : 0;
    // The field counts from 1 and the list from 0: 5 picks index 4. A number past the end finds
    // nothing, leaving the editor and the description empty.
    const int n = edtMatchNumber->value() - 1;
    for (std::size_t i = 0; i < count; ++i) {
        TRenInfo& item = (*Items)[i];
        if (f == fItemNumber) {
            if (static_cast<int>(i) != n)
                continue;
            addBlock(item.LogText());
            lblDesc->setText(toQString(item.GetStatusText()));
            break;
        }
        bool hit = false;
        if (f == fNameMatch) {
            // Both sides are in lower case, so case is ignored. The empty check is needed because
            // find() reports an empty text at position 0 of every name.
            hit = !lowerMatch.empty() && item.LowerFilename().find(lowerMatch) != std::string::npos;
        } else if (!match.empty()) {
            try {
                hit = regex.exec(item.Filename);
            } catch (const TRegexError& e) {
                // The engine gave up (a match limit): as for a bad expression.
                lblDesc->setText(toQString(e.what()));
                return;
            }
        }
        if (hit) {
            addBlock(item.LogText());
            ++matches;
        }
    }
    // The item number filter keeps the status text set in the loop instead of a count.
    if (f > fItemNumber)
        lblDesc->setText(QString::number(matches) + QLatin1Char(' ') +
                         toQString(utf8Lower(ResourceString("lang.txtmatches"))));
    Editor->setText(text);
}

// Accepting and rejecting a QDialog both end here, so the filter is kept however the dialog is
// closed. The placement is saved before the base call hides the window.
void TfrmJSConsole::done(int result)
{
    TAppGuiHelper::SaveFormPlacement(*this);
    TConfig& config = Config();
    config.jsconsoleFilterIndex = cbFilter->currentIndex();
    config.jsconsoleFilterMatch = fromQString(edtMatch->text());
    config.jsconsoleFilterMatchindex = edtMatchNumber->value();
    config.Save();
    QDialog::done(result);
}

} // namespace nmw
