#pragma once

// The user's methods in batch order, each held by an entry (TMethodUI) with its title bar and
// editor frame in one panel of the main window's method container.
//
// The entry owns its method. When an entry leaves the list, its panel is released after the
// current event (the click that deleted it may still be running inside it), and the method goes
// with the panel, so no frame is ever left with a freed method. The runner gets a plain,
// non-owning list of the methods for one run.

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace nmw {

class TBatchMethod;
class TMethodFrame;
class TMethodHeaderFrame;

// Stores the method's settings as the defaults of its kind (the settings file is not saved).
void StoreMethodDefaults(const TBatchMethod& method);

class TMethodUI
{
public:
    // Builds the panel, header and frame inside the container's layout. Throws "Unknown batch
    // method: ..." for a method without a frame; nothing is left behind then.
    TMethodUI(QWidget* container, std::unique_ptr<TBatchMethod> method);
    ~TMethodUI();
    TMethodUI(const TMethodUI&) = delete;
    TMethodUI& operator=(const TMethodUI&) = delete;

    TBatchMethod* Method() const { return method_.get(); }
    TMethodHeaderFrame* Header = nullptr;
    TMethodFrame* Frame = nullptr;
    QWidget* Panel = nullptr;
    bool Selected = false;
    int Index = 0;

    void SetSelected(bool selected);
    void SetIndex(int index);
    bool IsCollapsed() const { return !Selected; }
    // Hands the panel (with header, frame and the method) to deferred release.
    void Release();
    // The header and the frame take the current theme's colours.
    void ApplyTheme();
    // The frame's first Tab stop, in the order its controls show, or null.
    QWidget* FirstControl() const;

private:
    std::unique_ptr<TBatchMethod> method_;
};

class TMethodList
{
public:
    TMethodList() = default;
    ~TMethodList();
    TMethodList(const TMethodList&) = delete;
    TMethodList& operator=(const TMethodList&) = delete;

    // The widget whose vertical layout holds the entries' panels.
    QWidget* Container = nullptr;

    // Throws "Container is not assigned" without a container.
    TMethodUI& AddMethod(std::unique_ptr<TBatchMethod> method, int index);
    void Move(int from, int to);
    // Removes one entry (the method goes with its panel).
    void Delete(int index);
    // Stores every method's settings as the defaults of its kind and saves the settings once,
    // then removes every entry.
    void Clear();

    int Count() const { return static_cast<int>(entries_.size()); }
    TMethodUI& operator[](int index) { return *entries_.at(static_cast<std::size_t>(index)); }
    int ActiveCount() const;
    int SelectedIndex() const;
    // Selects entry and no other; nullptr selects none.
    void SelectOnly(const TMethodUI* entry);
    int IndexOf(const TMethodUI& entry) const;
    // The methods in list order, for one run; the list keeps owning them.
    std::vector<TBatchMethod*> Methods() const;
    // Recounts the kinds, then every header refreshes its title.
    void UpdateHeaders();
    // Every entry takes the current theme's colours (after the colour mode changed).
    void UpdateFrames();

    // Wired into every new entry.
    std::function<void(TMethodUI&)> OnHeaderSelect;
    std::function<void(TMethodUI&)> OnHeaderDelete;
    std::function<void()> OnChange;

private:
    void placePanels();
    void renumber();

    std::vector<std::unique_ptr<TMethodUI>> entries_;
};

} // namespace nmw
