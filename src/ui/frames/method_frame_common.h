#pragma once

// What the editor frames of the text methods share: the binding protocol (fill the controls from
// the method without reporting a change, copy every control back and report exactly one change
// per edit), the apply-to row with the condition button, builders for their rows, and the ties
// between each control and the method property it shows.

#include <functional>
#include <string>
#include <type_traits>
#include <vector>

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

// A number field whose text stays as typed, so a tag such as "<Name:len>" survives an edit. The
// arrows step the text only while it is a whole number, between 0 and Maximum.
class TTagNumberEdit : public QAbstractSpinBox
{
    Q_OBJECT

public:
    explicit TTagNumberEdit(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    // The edit inside, for the text field value dialog.
    QLineEdit* edit() const { return lineEdit(); }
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

    const char* HelpKeyword() const { return helpKeyword_; }

    bool Loading = false;
    QWidget* pnlApplyTo = nullptr;
    QComboBox* cbApplyTo = nullptr;
    QToolButton* btnCondition = nullptr;

protected:
    // Runs the binding: fills the apply-to box, the tied controls and then readMethod, the
    // condition button and the rules, with Loading set throughout.
    void bindMethod(TBatchMethod* method);
    // What a frame shows and stores beyond its tied controls.
    virtual void readMethod() {}
    virtual void writeMethod() {}
    virtual void applyRules() {}

    // Ties a control to the property of the bound method that it shows: binding fills the control
    // from the property, every change stores the control back into it.
    void tie(QLineEdit* edit, std::function<std::string&()> property);
    void tie(TTagNumberEdit* edit, std::function<std::string&()> property);
    void tie(QCheckBox* check, std::function<bool&()> property);
    // An integer shown as decimal text; text that is not a whole number leaves it as it was.
    void tie(QLineEdit* edit, std::function<int&()> property);
    // An enumeration shown as the item index; a box without selection stores the first value.
    void tie(QComboBox* combo, std::function<int()> get, std::function<void(int)> set);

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
    // A button at the right of a field's edit that opens the text field value dialog on it;
    // allowNumeric offers the numeric choice, regexBox (may be null) is mirrored.
    QToolButton* addTagButton(QLineEdit* edit, const char* name, bool allowNumeric,
                              QCheckBox* regexBox);
    QToolButton* addTagButton(TTagNumberEdit* edit, const char* name, bool allowNumeric,
                              QCheckBox* regexBox);

    // The translated texts of resource-string names.
    static QStringList texts(std::initializer_list<const char*> names);

private:
    QToolButton* addTagButton(QWidget* field, QLineEdit* edit, const char* name,
                              bool allowNumeric, QCheckBox* regexBox);

    struct TTie
    {
        std::function<void()> read;
        std::function<void()> write;
    };

    TBatchMethod* bound_ = nullptr;
    const char* helpKeyword_;
    QVBoxLayout* panels_ = nullptr;
    QVBoxLayout* tail_ = nullptr;
    std::vector<TTie> ties_;
};

// The frame of one method class: the typed Method with SetMethod, the count of the kind (one per
// frame class, shared by its instances), and bind, which ties a control to a property of Method
// (apply-to is tied here).
template <typename Derived, typename TMethod> class TMethodFrameOf : public TMethodFrameCommon
{
public:
    TMethodFrameOf(QWidget* parent, const char* name, const char* helpKeyword)
        : TMethodFrameCommon(parent, name, helpKeyword)
    {
        bind(cbApplyTo, &TMethod::ApplyTo);
    }

    void SetMethod(TMethod* method)
    {
        Method = method;
        bindMethod(method);
    }
    void SetTypeCount(int n) override { count_ = n; }
    int GetTypeCount() const override { return count_; }

    TMethod* Method = nullptr;

protected:
    template <typename TControl, typename T> TControl* bind(TControl* control, T TMethod::*property)
    {
        if constexpr (std::is_enum_v<T>)
            tie(
                control, [this, property] { return static_cast<int>(Method->*property); },
                [this, property](int index) { Method->*property = static_cast<T>(index); });
        else
            tie(control,
                std::function<T&()>([this, property]() -> T& { return Method->*property; }));
        return control;
    }

private:
    static inline int count_ = 0;
};

} // namespace nmw
