#pragma once

// What the editor frames of the text methods share: the binding protocol (fill the controls from
// the method without reporting a change, copy every control back and report exactly one change
// per edit), the apply-to row with the condition button, and builders for their rows.

#include <string>

#include <QAbstractSpinBox>
#include <QStringList>

#include "ui/frames/method_frame.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace nmw {

enum class TApplyTo : std::uint8_t;

// A number field whose text stays as typed, so a tag such as "<Name:len>" survives an edit. The
// arrows step the text only while it is a whole number, between 0 and Maximum.
class TTagNumberEdit : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit TTagNumberEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    int Maximum = 999;

    void stepBy(int steps) override;

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    StepEnabled stepEnabled() const override;
};

class TMethodFrameCommon : public TMethodFrame
{
    Q_OBJECT

public:
    // name: the frame's object name; helpKeyword: its page of the help.
    TMethodFrameCommon(QWidget* parent, const char* name, const char* helpKeyword);

    // The change event of every control: copies all controls into the method, re-applies the
    // visibility rules and reports the change. Nothing while the controls are being filled.
    void ControlChanged();
    // Opens the condition dialog of the bound method.
    void ConditionClicked();

    TBatchMethod* BoundMethod() const { return bound_; }
    const char* HelpKeyword() const { return helpKeyword_; }

    bool Loading = false;
    QWidget* pnlApplyTo = nullptr;
    QComboBox* cbApplyTo = nullptr;
    QToolButton* btnCondition = nullptr;

protected:
    // Runs the binding: fills the apply-to box, the controls (readMethod), the condition button
    // and the rules, with Loading set throughout.
    void bindMethod(TBatchMethod* method);
    virtual void readMethod() = 0;
    virtual void writeMethod() = 0;
    virtual void applyRules() {}

    TApplyTo applyTo() const;
    void showApplyTo(TApplyTo value);

    // A panel above the apply-to row, in creation order; below it with belowApplyTo.
    QWidget* addPanel(const char* name, bool belowApplyTo = false);
    QFormLayout* form(QWidget* panel);
    QLineEdit* addEdit(QWidget* panel, const QString& caption, const char* name);
    TTagNumberEdit* addNumberEdit(QWidget* panel, const QString& caption, const char* name,
                                  int maximum = 999);
    QCheckBox* addCheck(QWidget* panel, const QString& caption, const char* name);
    QComboBox* addCombo(QWidget* panel, const QString& caption, const char* name,
                        const QStringList& items);
    QLabel* addNote(QWidget* panel, const QString& text, const char* name);

    // Fills a combo box with the items when it holds another count of items, selecting the first.
    static void fillCombo(QComboBox& combo, const QStringList& items);
    // The translated texts of resource-string names.
    static QStringList texts(std::initializer_list<const char*> names);

private:
    TBatchMethod* bound_ = nullptr;
    const char* helpKeyword_;
    QVBoxLayout* panels_ = nullptr;
    QVBoxLayout* tail_ = nullptr;
};

// The class-level count of methods of the frame's kind.
template <typename Derived> class TMethodFrameCommonCounted : public TMethodFrameCommon
{
public:
    using TMethodFrameCommon::TMethodFrameCommon;
    void SetTypeCount(int n) override { count_ = n; }
    int GetTypeCount() const override { return count_; }

private:
    static inline int count_ = 0;
};

} // namespace nmw
