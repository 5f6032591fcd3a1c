#pragma once

// One entry of the user's method stack: a title bar (TMethodHeaderFrame) and an editor frame (a
// TMethodFrame descendant) in one panel. The frame writes straight into its method and announces
// every change through changed(); the main window re-arms the preview on it.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

class QToolButton;

namespace nmw {

class TBatchMethod;

class TMethodFrame : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // A short text describing the settings, shown in the title when there is no description.
    virtual std::string SummaryText() const = 0;
    // A counter per frame class, shared by all its instances: how many methods of the kind the
    // list holds.
    virtual void SetTypeCount(int n) = 0;
    virtual int GetTypeCount() const = 0;
    // After a preview.
    virtual void UpdateAfterBatch() {}
    // After the colours of the theme changed: frames that set colours of their own set them again.
    virtual void ApplyTheme() {}

Q_SIGNALS:
    // After a control's value was copied into the method.
    void changed();
};

// The title of a header: "index: caption", then ": description" or ": summary" by the setting.
// typeCount is the frame's count of methods of its kind; setting is main.methoddescription
// (0 auto, 1 always, 2 never). hint receives the title's tool tip.
std::string MethodTitle(int index, const TBatchMethod& method, const std::string& summary,
                        int typeCount, int setting, std::string& hint);

class TMethodHeaderFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TMethodHeaderFrame(QWidget* parent = nullptr);

    void SetMethod(TBatchMethod* method);
    void SetIndex(int index);
    void SetExpanded(bool expanded);
    void UpdateTitle();

    TBatchMethod* Method = nullptr;
    TMethodFrame* Frame = nullptr;
    int Index = 0;
    bool Expanded = false;
    std::string Title;
    // True when the title is drawn in italics (the method's condition is active).
    bool TitleItalic() const;

    QToolButton* btnDelete = nullptr;
    QToolButton* btnChecked = nullptr;
    QToolButton* btnUnchecked = nullptr;
    QWidget* pnlClient = nullptr;
    QWidget* pnlTitle = nullptr;
    QWidget* pnlButtons = nullptr;

Q_SIGNALS:
    void selectRequested();
    void deleteRequested();
    // After the active flag changed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setActive(bool active);
    void paintTitle();
    void paintButtons();
};

// Whether the kind has an editor frame (only such methods can be added to the list).
bool HasMethodFrame(std::string_view methodName);

// The editor frame of a method, by its kind. Throws "Unknown batch method: <class name>" for a
// method without a frame.
TMethodFrame* CreateMethodFrame(TBatchMethod& method, QWidget* parent);

} // namespace nmw
