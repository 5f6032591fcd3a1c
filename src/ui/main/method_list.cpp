/*
 * Holds an ordered stack of methods and keeps the entries_ vector, the panels in Container's
 * layout and the entries' Index in step. Container must be set before AddMethod, which builds an
 * entry, places its panel and routes the signals of its header and frame to the list's callbacks.
 * Move and Delete change vector and layout together, then renumber; the headers receive their new
 * positions only in UpdateHeaders, so callers run it after such a change. An entry leaves through
 * Release, which passes its method to a child of the panel and lets the event loop destroy both.
 */
#include "ui/main/method_list.h"

#include <algorithm>
#include <stdexcept>

#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "app/config.h"
#include "methods/batch_method.h"
#include "methods/method_index.h"
#include "ui/focus_order.h"
#include "ui/form_translation.h"
#include "ui/frames/method_frame.h"

namespace nmw {

namespace {

// Keeps a released method alive until its panel (and with it the frames that point at the
// method) is destroyed. Created as the panel's last child, so it is destroyed after them.
class TMethodKeeper : public QObject
{
public:
    TMethodKeeper(QObject* parent, std::unique_ptr<TBatchMethod> method)
        : QObject(parent), method_(std::move(method))
    {
    }

private:
    std::unique_ptr<TBatchMethod> method_;
};

// Created on first use. The trailing stretch keeps the panels packed at the top; panels go in at
// positions up to the number of entries, so it stays last.
QVBoxLayout* containerLayout(QWidget* container)
{
    auto* layout = qobject_cast<QVBoxLayout*>(container->layout());
    if (layout == nullptr) {
        layout = new QVBoxLayout(container);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(1);
        layout->addStretch(1);
    }
    return layout;
}

} // namespace

void StoreMethodDefaults(const TBatchMethod& method)
{
    TJson settings = method.SaveToJson();
    Config().SetMethodDefaults(method.MethodName(), settings);
}

TMethodUI::TMethodUI(QWidget* container, std::unique_ptr<TBatchMethod> method)
    : method_(std::move(method))
{
    // Owned locally until the constructor ends: if CreateMethodFrame throws, the panel goes with
    // its layout and header, and it goes before method_, to which the header already points.
    auto panel = std::make_unique<QWidget>(container);
    auto* layout = new QVBoxLayout(panel.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    Header = new TMethodHeaderFrame(panel.get());
    MarkAsForm(*Header);
    Header->setObjectName(QString());
    Header->SetMethod(method_.get());
    Frame = CreateMethodFrame(*method_, panel.get());
    // Many entries of one kind share a window: the frames keep their form name only as the
    // context of their captions, which are translated now, while the frame is built.
    MarkAsForm(*Frame);
    Frame->setObjectName(QString());
    TranslateForm(*Frame);
    Header->Frame = Frame;
    Frame->setVisible(false);
    layout->addWidget(Header);
    layout->addWidget(Frame);
    Panel = panel.release();
}

QWidget* TMethodUI::FirstControl() const
{
    // The frame's own order on the screen, also while it is collapsed.
    const std::vector<QWidget*> stops = TabStops(*Frame);
    return stops.empty() ? nullptr : stops.front();
}

TMethodUI::~TMethodUI()
{
    // An entry that was not released (the list is being destroyed with its window) leaves its
    // panel to the container; the method must not outlive the entry then either.
    if (method_ && Panel != nullptr)
        Release();
}

void TMethodUI::ApplyTheme()
{
    Frame->ApplyTheme();
    Header->update();
    Frame->update();
}

void TMethodUI::SetSelected(bool selected)
{
    Selected = selected;
    Header->SetExpanded(selected);
    Frame->setVisible(selected);
}

void TMethodUI::SetIndex(int index)
{
    Index = index;
    Header->SetIndex(index);
}

void TMethodUI::Release()
{
    // Panel is null after the first call, so a repeated call does nothing. Method() also returns
    // null from then on, so anything needed from the method must be read before.
    if (Panel == nullptr)
        return;
    Panel->hide();
    // Deletion is deferred, so the panel must leave the layout now; otherwise it would still take
    // up a slot and later inserts by entry index would land in the wrong place.
    if (Panel->parentWidget() != nullptr && Panel->parentWidget()->layout() != nullptr)
        Panel->parentWidget()->layout()->removeWidget(Panel);
    new TMethodKeeper(Panel, std::move(method_));
    Panel->deleteLater();
    Panel = nullptr;
}

TMethodList::~TMethodList()
{
    // Destroying an unreleased entry still hides its panel and takes it out of the layout, so the
    // container must be alive at this point.
    entries_.clear();
}

TMethodUI& TMethodList::AddMethod(std::unique_ptr<TBatchMethod> method, int index)
{
    if (Container == nullptr)
        throw std::runtime_error("Container is not assigned");
    auto entry = std::make_unique<TMethodUI>(Container, std::move(method));
    TMethodUI& result = *entry;
    // With 3 entries, -1 becomes 0 and 7 becomes 3, so a negative index means the top here, not
    // the end.
    index = std::clamp(index, 0, Count());
    containerLayout(Container)->insertWidget(index, entry->Panel);
    entry->Panel->show();
    // The captured entry pointer survives reordering because entries_ holds pointers. The
    // callbacks are looked up when the signal fires, so they may be assigned after entries exist.
    QObject::connect(entry->Header, &TMethodHeaderFrame::selectRequested, Container,
                     [this, e = &result] {
                         if (OnHeaderSelect)
                             OnHeaderSelect(*e);
                     });
    QObject::connect(entry->Header, &TMethodHeaderFrame::deleteRequested, Container,
                     [this, e = &result] {
                         if (OnHeaderDelete)
                             OnHeaderDelete(*e);
                     });
    const auto changed = [this] {
        if (OnChange)
            OnChange();
    };
    QObject::connect(entry->Header, &TMethodHeaderFrame::changed, Container, changed);
    QObject::connect(entry->Frame, &TMethodFrame::changed, Container, changed);
    // The title shows the frame's summary: refresh it on every edit.
    QObject::connect(entry->Frame, &TMethodFrame::changed, entry->Header,
                     [h = entry->Header] { h->UpdateTitle(); });
    entries_.insert(entries_.begin() + index, std::move(entry));
    renumber();
    return result;
}

void TMethodList::renumber()
{
    for (int i = 0; i < Count(); ++i)
        entries_[static_cast<std::size_t>(i)]->Index = i;
}

void TMethodList::placePanels()
{
    QVBoxLayout* layout = containerLayout(Container);
    // Works from the top down: after step i the first i + 1 slots are final. With entries B, C, A
    // and a layout of A, B, C the steps give B, A, C, then B, C, A.
    for (int i = 0; i < Count(); ++i) {
        QWidget* panel = entries_[static_cast<std::size_t>(i)]->Panel;
        layout->removeWidget(panel);
        layout->insertWidget(i, panel);
    }
    renumber();
}

void TMethodList::Move(int from, int to)
{
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to)
        return;
    auto entry = std::move(entries_[static_cast<std::size_t>(from)]);
    // The target counts after the removal, so it is the final position: moving 0 to 2 in A, B, C,
    // D leaves B, C, D and then gives B, C, A, D.
    entries_.erase(entries_.begin() + from);
    entries_.insert(entries_.begin() + to, std::move(entry));
    placePanels();
}

void TMethodList::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    entries_[static_cast<std::size_t>(index)]->Release();
    entries_.erase(entries_.begin() + index);
    renumber();
}

void TMethodList::Clear()
{
    if (entries_.empty())
        return;
    // Defaults are stored before Release, which empties the entry's method pointer.
    for (const auto& entry : entries_) {
        StoreMethodDefaults(*entry->Method());
        entry->Release();
    }
    entries_.clear();
    Config().Save();
}

int TMethodList::ActiveCount() const
{
    int n = 0;
    for (const auto& entry : entries_)
        n += entry->Method()->Active ? 1 : 0;
    return n;
}

int TMethodList::SelectedIndex() const
{
    for (int i = 0; i < Count(); ++i)
        if (entries_[static_cast<std::size_t>(i)]->Selected)
            return i;
    return -1;
}

void TMethodList::SelectOnly(const TMethodUI* entry)
{
    for (const auto& e : entries_)
        if (e->Selected != (e.get() == entry))
            e->SetSelected(e.get() == entry);
}

int TMethodList::IndexOf(const TMethodUI& entry) const
{
    for (int i = 0; i < Count(); ++i)
        if (entries_[static_cast<std::size_t>(i)].get() == &entry)
            return i;
    return -1;
}

std::vector<TBatchMethod*> TMethodList::Methods() const
{
    std::vector<TBatchMethod*> methods;
    methods.reserve(entries_.size());
    for (const auto& entry : entries_)
        methods.push_back(entry->Method());
    return methods;
}

void TMethodList::UpdateHeaders()
{
    for (const auto& entry : entries_)
        entry->Frame->SetTypeCount(0);
    // Counting starts only after the first loop has reset the frames: in a single loop, a count
    // shared by frames of one kind would be wiped midway. The headers come last, when the counts
    // are complete.
    for (const auto& entry : entries_)
        entry->Frame->SetTypeCount(entry->Frame->GetTypeCount() + 1);
    for (int i = 0; i < Count(); ++i) {
        TMethodUI& entry = *entries_[static_cast<std::size_t>(i)];
        entry.SetIndex(i);
    }
}

void TMethodList::UpdateFrames()
{
    for (const auto& entry : entries_)
        entry->ApplyTheme();
}

} // namespace nmw
